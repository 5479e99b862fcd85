/* Writes the X server's current cursor image as a PAM file (RGBA) to stdout, and its size and
   name on stderr. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>
int main(void) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    XFixesCursorImage* c = XFixesGetCursorImage(d);
    if (!c) return 2;
    fprintf(stderr, "cursor %dx%d name=%s serial=%lu\n", c->width, c->height, c->name ? c->name : "", c->cursor_serial);
    printf("P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", c->width, c->height);
    for (int i = 0; i < c->width * c->height; ++i) {
        unsigned long p = c->pixels[i];
        unsigned char a = (p >> 24) & 255, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        unsigned char px[4] = {r, g, b, a};
        fwrite(px, 1, 4, stdout);
    }
    return 0;
}
