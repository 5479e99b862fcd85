#pragma once
// Picture streams: the byte forms in which bitmaps and recorded pictures are stored inside
// worksheet records, exported and embedded in one another.
//
//   form                     writer                  reader
//   BMP file image           write_bitmap_bmp        read_bitmap_bmp
//   "VERUV" picture stream   write_picture           read_picture
//   placeable metafile       write_picture (a picture wrapping a Windows metafile)
//                                                    read_picture (a stream without "VERUV")
//   GIF image                write_gif
//
// All numbers are little-endian and packed byte by byte.  Nothing here shows a message: every
// failure sets the stream's fail state, and the caller tests the stream.
//
// BMP: written with the 40-byte info header, the palette as 4-byte entries, pixel offset
// 54 + 4n, file size 54 + 4n + S and an image-size field of 0 (the images written are never
// compressed).  Read: "BM", or a "BA" bitmap array whose first image is taken; the 12-byte core
// header (3-byte palette entries) or an info header of 16 bytes or more (4-byte entries, a
// longer header's extra bytes skipped); bytes between the palette and the pixel offset (which
// counts from the file's first byte) skipped.
// Every count read is checked before anything is allocated: bits per pixel among 1, 4, 8, 16,
// 24, 32; at most 2^bits palette entries for 1, 4 and 8 bits and 256 otherwise; width and height
// 1 .. 32767 (a negative height is a top-down image, read as such); an image size of at least
// stride x height; every length within the bytes that remain.  Compressed images are refused.
// 16-bit pixels (5 bits a component) become 24-bit ones.
//
// "VERUV": the five bytes, a 42-byte header (size 42, version 200, preferred size and map mode,
// action count) and one record per action: a 16-bit type, then the record with its 32-bit size
// field first.  Types 15 and 16 and unknown types are skipped on reading by their size (at
// least 4).  Coordinates are stored as signed 32-bit numbers and read back as their low 16 bits.
// A read that fails part-way keeps the actions read before the failure.
//
// Placeable metafile: the 22-byte placeable header (1000 units per inch, the preferred size in
// thousandths of an inch) and the metafile bytes unchanged; on reading, 1000 units per inch give
// map unit 4, any other count inches scaled by 1/units.  The metafile's own records are not
// looked at beyond its size field.

#include <cstdint>
#include <iosfwd>

#include "platform/gdi/dib.h"

class Bitmap;
class Picture;
class String;

// Writes the bitmap as a BMP file image; an empty bitmap writes nothing and fails the stream.
void write_bitmap_bmp(std::ostream& out, const Bitmap& bitmap);
// The image as a BMP file image (also used for images that have no Bitmap yet).
void write_dib_bmp(std::ostream& out, const DeviceIndependentImage& image);
// Reads a BMP file image into `out` (untouched on failure).
void read_bitmap_bmp(std::istream& in, Bitmap& out);
// Reads a BMP file image as the image it holds (bottom row first), without building a bitmap.
bool read_dib_bmp(std::istream& in, DeviceIndependentImage& out);

// Writes a recorded picture ("VERUV"), or a wrapped Windows metafile in the placeable form.
void write_picture(std::ostream& out, const Picture& picture);
// Reads either form into `picture` (cleared first).
void read_picture(std::istream& in, Picture& picture);

// The colour of the image's pixel (x, y), counted from the top, as red << 16 | green << 8 |
// blue: palette indices for 1, 4 and 8 bits (0 without a palette); 16-bit words give five bits
// a component, shifted left by 3, except 0x7FFF, which is white; 24 and 32 bits blue, green,
// red bytes.  0 outside the image or for any other depth.
std::uint32_t dib_pixel_color(const DeviceIndependentImage& image, int x, int y);

// The bitmap as a GIF image with the GIF writer's flags; false (and the stream failed) when the
// bitmap is empty or the writer fails.
bool write_gif(std::ostream& stream, const Bitmap& bitmap, unsigned flags);

// A text record's bytes in the character set of a font record (its code) converted to the
// program's own; codes 0, 9 and 10 and unknown codes leave the text unchanged.
String convert_picture_text(const String& text, int charSet);

// Sets the HTML export's BMP writer to the one here.
void registerPictureStreams();
