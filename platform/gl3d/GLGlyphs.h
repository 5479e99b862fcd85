#pragma once
// The glyph and free callbacks the program hands the 3-D plot library with SetupFonts
// (gl3d.h): a character of a library font rendered with the GUI layer's text drawing into a
// 1-bit bitmap, and the bitmap freed again.
//
// Bitmap layout: w x h pixels of the character cell (the text size of the one character),
// (w + 7) / 8 bytes a row, rows stored from the bottom of the cell up, bit j mod 8 of byte
// j / 8 set when pixel j of the row differs from the cell's background (bit 0 the leftmost).
//
// Outputs besides the bitmap: its byte count, w and h; origin x 0; origin y and the second
// metric the height of the baseline above the cell's bottom row (the font's descent, which is
// the bottom-up index of the lowest row above the baseline); the first metric the font's ascent
// less its internal leading.  Placing every glyph so that its origin-y row lies on one line
// sets every glyph on one baseline.
//
// Sizes come from plot structures (a kernel reply or a worksheet file): the pixel height
// resolution x points / 72 is computed in 64 bits, and a font or a cell beyond
// GL_GLYPH_MAX_PIXELS a side (the bound the library holds its own text heights to) is
// refused.  Every failure answers 0 with a null bitmap and the other outputs untouched; no
// exception leaves the callbacks (they are called through C).

inline constexpr int GL_GLYPH_MAX_PIXELS = 4096;

extern "C" {

// character: a byte of the font's encoding (1..255); fontId: a library font id (glw queries);
// resolution in dots per inch, -1 for the screen's.  1 when a bitmap was made (the caller frees
// it with freeGlyph), else 0.
int renderGlyph(int character, int fontId, int resolution, unsigned char** bitmap, int* byteCount, int* width,
                int* height, int* originX, int* originY, int* metric1, int* metric2);
// Frees the bitmap renderGlyph made and sets the pointer to null (nothing for null).
void freeGlyph(unsigned char** bitmap);

}  // extern "C"
