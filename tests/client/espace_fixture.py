"""Fixture servers on 127.0.0.1 for the end-to-end tests of the client.

EspaceFixture plays a company's space: /health answers as the test says
(marker, other status, late, or never) and / serves a page. Piege stands in
as the HTTP proxy of the client, so that a probe of any outside name lands
here and is counted instead of leaving the machine.
Both record every request they receive.
"""

import collections
import http.server
import socket
import threading
import time

MARQUEUR = b'{"service":"talvora","version":"essai"}'

PAGE_SIMPLE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Espace de démonstration</title></head>
<body style="font-family:sans-serif;background:#ffffff;color:#102030">
<h1>Espace Dupont et associés</h1>
<p>Bienvenue dans votre espace.</p>
</body></html>
"""

Requete = collections.namedtuple("Requete", "methode chemin entetes instant")


class Reponse(collections.namedtuple("Reponse", "statut delai retenue", defaults=(0.0, False))):
    """One answer of /health: `statut` 200 carries the marker; None never answers.

    It comes `delai` seconds after the request; a `retenue` one waits first for
    the test to call liberer() on the fixture.
    """

    __slots__ = ()


OK = Reponse(200, 0.0)
INDISPONIBLE = Reponse(503, 0.0)
JAMAIS = Reponse(None, 0.0)


class _Journal:
    """The requests a server received, and a way to wait for one."""

    def __init__(self):
        self.requetes = []
        self._condition = threading.Condition()

    def noter(self, requete):
        with self._condition:
            self.requetes.append(requete)
            self._condition.notify_all()

    def liste(self, chemin=None):
        with self._condition:
            return [r for r in self.requetes if chemin is None or r.chemin == chemin]

    def attendre(self, combien, chemin=None, delai=20.0):
        """Waits until `combien` requests of `chemin` arrived; returns them (maybe fewer)."""
        fin = time.monotonic() + delai
        with self._condition:
            while True:
                trouvees = [r for r in self.requetes if chemin is None or r.chemin == chemin]
                reste = fin - time.monotonic()
                if len(trouvees) >= combien or reste <= 0:
                    return trouvees
                self._condition.wait(reste)


class _Serveur(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class _Base:
    def __init__(self, gestionnaire, port=0):
        self.journal = _Journal()
        self.fin = threading.Event()
        self._serveur = _Serveur(("127.0.0.1", port), gestionnaire)
        self._serveur.fixture = self
        self.port = self._serveur.server_address[1]
        self.adresse = "http://127.0.0.1:%d" % self.port
        self._fil = threading.Thread(target=self._serveur.serve_forever, daemon=True)
        self._fil.start()

    def fermer(self):
        self.fin.set()
        if hasattr(self, "feu"):
            self.feu.set()
        self._serveur.shutdown()
        self._serveur.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *erreur):
        self.fermer()


class _GestionnaireEspace(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _noter(self):
        f = self.server.fixture
        corps = b""
        longueur = int(self.headers.get("Content-Length") or 0)
        if longueur:
            corps = self.rfile.read(longueur)
        f.journal.noter(Requete(self.command, self.path, dict(self.headers.items()), time.monotonic()))
        return f, corps

    def _envoyer(self, statut, corps, type_="text/html; charset=utf-8"):
        self.send_response(statut)
        self.send_header("Content-Type", type_)
        self.send_header("Content-Length", str(len(corps)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(corps)

    def do_GET(self):
        f, _ = self._noter()
        if self.path == "/health":
            reponse = f.prochaine_sante()
            if reponse.retenue:
                f.feu.wait()
            if f.fin.wait(reponse.delai):
                return
            if reponse.statut is None:
                f.fin.wait()
                self.close_connection = True
                return
            corps = MARQUEUR if reponse.statut == 200 else b"Service indisponible"
            self._envoyer(reponse.statut, corps, "application/json")
        elif self.path == "/":
            self._envoyer(200, f.page.encode("utf-8"))
        else:
            self._envoyer(204, b"")

    def do_POST(self):
        f, corps = self._noter()
        f.messages.append(corps.decode("utf-8", "replace"))
        self._envoyer(204, b"")


class EspaceFixture(_Base):
    """A space on 127.0.0.1. `sante`: the answers of /health in order; the last repeats.

    Paths other than /health and / answer 204; POST bodies (the pages' own
    reports) are kept in `messages`.
    """

    def __init__(self, sante=(OK,), page=PAGE_SIMPLE, port=0):
        self._sante = list(sante)
        self._verrou = threading.Lock()
        self.page = page
        self.messages = []
        self.feu = threading.Event()
        super().__init__(_GestionnaireEspace, port)

    def liberer(self):
        self.feu.set()

    def prochaine_sante(self):
        with self._verrou:
            return self._sante.pop(0) if len(self._sante) > 1 else self._sante[0]

    def sante(self):
        return self.journal.liste("/health")

    def pages(self):
        return self.journal.liste("/")


class _GestionnairePiege(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def _refuser(self):
        self.server.fixture.journal.noter(
            Requete(self.command, self.path, dict(self.headers.items()), time.monotonic()))
        self.send_response(403)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_POST = do_HEAD = do_CONNECT = _refuser


class Piege(_Base):
    """A proxy that refuses everything: the client's detection probes end here."""

    def __init__(self):
        super().__init__(_GestionnairePiege)


def port_libre():
    """A port of 127.0.0.1 where nothing listens (for a space that is down)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
