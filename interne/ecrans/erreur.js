// The error screen only forwards its two buttons and the Enter key to the program.
(function () {
  'use strict';
  document.getElementById('reessayer').addEventListener('click', function () { tlReessayer(); });
  document.getElementById('changer').addEventListener('click', function () { tlChanger(); });
  // On the document, whatever has the focus; the key's default action stays.
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Enter') tlReessayer();
  });
})();
