#!/usr/bin/env python3
"""A demonstration space on this machine, to try the client from end to end.

    scripts/espace-demo.py [--port PORT] [--hors-service]

Answers the health check at /health as a Talvora space does and serves a small
page at /. With --hors-service the health check answers 503, as a server under
maintenance would: the client then shows its error screen.
Stop it with Ctrl+C.
"""

import argparse
import http.server

SANTE = b'{"service":"talvora","version":"demo"}'

PAGE = """<!doctype html>
<html lang="fr">
<head><meta charset="utf-8"><title>Espace de démonstration</title></head>
<body style="font-family:sans-serif;max-width:40em;margin:4em auto;color:#102030">
<h1>Espace de démonstration</h1>
<p>Votre espace est ouvert : Talvora l'a vérifié, enregistré, puis ouvert dans sa fenêtre.</p>
<p>Relancez Talvora : il rouvrira cet espace tout seul. Arrêtez ce serveur puis relancez
Talvora pour voir l'écran « Espace injoignable ».</p>
</body>
</html>
""".encode("utf-8")


class Gestionnaire(http.server.BaseHTTPRequestHandler):
    hors_service = False

    def do_GET(self):
        if self.path == "/health":
            if self.hors_service:
                self.repondre(503, b"En maintenance", "text/plain; charset=utf-8")
            else:
                self.repondre(200, SANTE, "application/json")
        elif self.path == "/":
            self.repondre(200, PAGE, "text/html; charset=utf-8")
        else:
            self.repondre(404, "Page introuvable".encode("utf-8"), "text/plain; charset=utf-8")

    def repondre(self, statut, corps, type_):
        self.send_response(statut)
        self.send_header("Content-Type", type_)
        self.send_header("Content-Length", str(len(corps)))
        self.end_headers()
        self.wfile.write(corps)


def main():
    options = argparse.ArgumentParser(description="Espace Talvora de démonstration sur 127.0.0.1.")
    options.add_argument("--port", type=int, default=8421, help="port d'écoute (8421 par défaut)")
    options.add_argument("--hors-service", action="store_true", help="le contrôle de santé répond 503")
    arguments = options.parse_args()
    Gestionnaire.hors_service = arguments.hors_service

    serveur = http.server.ThreadingHTTPServer(("127.0.0.1", arguments.port), Gestionnaire)
    port = serveur.server_address[1]
    print("Espace de démonstration prêt. Dans Talvora, saisissez l'adresse :", flush=True)
    print("    127.0.0.1:%d" % port, flush=True)
    print("(Ctrl+C pour l'arrêter)", flush=True)
    try:
        serveur.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        serveur.server_close()


if __name__ == "__main__":
    main()
