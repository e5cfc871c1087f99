// Drives the configuration screen. The program answers through the two
// callbacks made global below; the guards keep the screen usable if an
// answer never comes.
(function () {
  'use strict';
  var adr = document.getElementById('adr');
  var go = document.getElementById('go');
  var etat = document.getElementById('etat');
  var forcer = document.getElementById('forcer');
  var minuteur = null;

  // Plain text only: a reason from the program is never read as markup.
  function dire(texte, classe) {
    etat.textContent = texte;
    etat.className = classe ? 'tl-etat ' + classe : 'tl-etat';
  }

  function occupe(oui) {
    go.disabled = oui;
    adr.disabled = oui;
  }

  function annulerMinuteur() {
    clearTimeout(minuteur);
    minuteur = null;
  }

  // One guard at a time: arming a new one replaces the pending one.
  function attendre(secondes, siRien) {
    annulerMinuteur();
    minuteur = setTimeout(function () {
      minuteur = null;
      occupe(false);
      siRien();
    }, secondes * 1000);
  }

  window.__tlDetectionFinie = function (trouvee) {
    annulerMinuteur();
    occupe(false);
    if (typeof trouvee === 'string' && trouvee !== '') {
      adr.value = trouvee;
      dire('Espace trouvé à cette adresse.', 'ok');
    } else {
      dire('');
      adr.focus();
    }
  };

  window.__tlSondeFinie = function (r) {
    annulerMinuteur();
    occupe(false);
    if (r && r.verdict === 'ok') {
      dire('');
      tlEnregistrer(adr.value.trim());
      return;
    }
    dire((r && r.motif) || 'La vérification a échoué.', 'err');
    forcer.hidden = false;
  };

  function valider() {
    var adresse = adr.value.trim();
    if (adresse === '') {
      dire('Indiquez l’adresse de votre espace.', 'err');
      adr.focus();
      return;
    }
    forcer.hidden = true;
    occupe(true);
    dire('Vérification de l’adresse…');
    attendre(15, function () {
      dire('Le serveur n’a pas répondu à temps.', 'err');
      forcer.hidden = false;
    });
    tlSonder(adresse);
  }

  if (adr.value === '') {
    dire('Recherche de votre espace…');
    occupe(true);
    attendre(25, function () {
      dire('');
      adr.focus();
    });
    tlDetecter();
  } else {
    // Left a moment so the window has taken the focus; typing then replaces the address.
    setTimeout(function () {
      adr.focus();
      adr.select();
    }, 40);
  }

  go.addEventListener('click', valider);
  // Chromium may still deliver a key to the field in the moment after it was
  // disabled and before it loses the focus: while busy, Enter does nothing.
  adr.addEventListener('keydown', function (e) {
    if (e.key === 'Enter' && !adr.disabled) valider();
  });
  adr.addEventListener('input', function () {
    dire('');
    forcer.hidden = true;
  });
  forcer.addEventListener('click', function () {
    tlEnregistrer(adr.value.trim());
  });
})();
