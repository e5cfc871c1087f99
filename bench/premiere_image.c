/* Waits for the first paint of a program's window and prints when it came.
 *   premiere_image PID RRGGBB
 * Watches the display for a top-level window of process PID, then polls one
 * pixel near the top-left corner of its content until it has the colour
 * RRGGBB (the page background of the document shown). Prints that moment as
 * seconds of CLOCK_MONOTONIC, the clock of the caller's start time.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { POINT = 24, PAS_US = 2000, LIMITE_S = 60 };

static double maintenant(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static unsigned long propriete(Display *d, Window w, Atom nom, Atom type, unsigned long **valeurs) {
    Atom type_reel;
    int format;
    unsigned long nombre = 0, reste;
    unsigned char *donnees = NULL;
    if (XGetWindowProperty(d, w, nom, 0, 4096, False, type, &type_reel, &format, &nombre, &reste, &donnees) !=
            Success || !donnees) {
        *valeurs = NULL;
        return 0;
    }
    *valeurs = (unsigned long *)donnees;
    return nombre;
}

/* The managed client window of `pid`, from the window manager's list. */
static Window fenetre_de(Display *d, long pid) {
    Atom liste = XInternAtom(d, "_NET_CLIENT_LIST", False), nom_pid = XInternAtom(d, "_NET_WM_PID", False);
    unsigned long *clients, *p, trouvee = 0;
    unsigned long n = propriete(d, DefaultRootWindow(d), liste, XA_WINDOW, &clients);
    for (unsigned long i = 0; i < n && !trouvee; i++) {
        if (propriete(d, clients[i], nom_pid, XA_CARDINAL, &p) == 1 && (long)p[0] == pid) trouvee = clients[i];
        if (p) XFree(p);
    }
    if (clients) XFree(clients);
    return trouvee;
}

static int ignorer(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;  /* the window may go away between two requests */
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage : %s PID RRGGBB\n", argv[0]);
        return 2;
    }
    long pid = atol(argv[1]);
    unsigned long couleur = strtoul(argv[2], NULL, 16);
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "pas d'affichage\n");
        return 1;
    }
    XSetErrorHandler(ignorer);
    double limite = maintenant() + LIMITE_S;
    Window w = 0;
    while (maintenant() < limite) {
        if (!w) w = fenetre_de(d, pid);
        if (w) {
            XImage *image = XGetImage(d, w, POINT, POINT, 1, 1, AllPlanes, ZPixmap);
            if (image) {
                unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
                XDestroyImage(image);
                if (pixel == couleur) {
                    printf("%.6f\n", maintenant());
                    return 0;
                }
            }
        }
        usleep(PAS_US);
    }
    fprintf(stderr, "pas de première image en %d s\n", LIMITE_S);
    return 1;
}
