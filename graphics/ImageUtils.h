#pragma once
// RGB images: 3 bytes per pixel (red, green, blue), rows one after another without padding.
// Binary PPM files and an image-pyramid toolkit. Operations that make an image allocate it with
// malloc and hand it over through an out-pointer (the caller frees it); on failure they print an
// error line, return false and set the out-pointer to null.

#include <cstddef>

// Reads a binary PPM (P6, maximum value 255) into pixels, first file row first. The buffer holds
// capacity bytes; with pixels null only the sizes are read. 0 on success, -1 after an error line
// (cannot open, not P6, bad sizes or maximum value, too small a buffer, short data).
int readPPM(int* width, int* height, unsigned char* pixels, size_t capacity, const char* path);
// Writes a binary PPM from a bottom-up buffer (as GL reads pixels): the last row first.
// 0 on success, -1 after an error line.
int writePPM(int width, int height, const unsigned char* pixels, const char* path);

// (w / 2 + 1) x (h / 2 + 1): 5-tap filtered every second pixel, after a 2-pixel mirror pad.
bool imageReduce(const unsigned char* input, unsigned char** out, int w, int h);
// (2w - 1) x (2h - 1): interpolated, after a 1-pixel mirror pad.
bool imageExpand(const unsigned char* input, unsigned char** out, int w, int h);
// levels reductions then levels expansions; the result's size goes to outWidth/outHeight.
bool imagePyramidBlur(const unsigned char* input, unsigned char** out, int w, int h, int levels,
                      int* outWidth = nullptr, int* outHeight = nullptr);
// (w + 2px) x (h + 2py): margins by point reflection through the edge pixel, modulo 256.
bool imageMirrorPad(const unsigned char* input, unsigned char** out, int w, int h, int px, int py);
// (w + extraColumns) x (h + extraRows), zero-filled, the input at the top-left.
bool imagePadCopy(const unsigned char* input, unsigned char** out, int w, int h, int extraColumns, int extraRows);
// The top-left (w - cutColumns) x (h - cutRows) of input replaces *image (freed); input may be
// *image.
bool imageCrop(const unsigned char* input, unsigned char** image, int w, int h, int cutColumns, int cutRows);
// (w - 2mx) x (h - 2my): the input without its borders.
bool imageCropBorder(const unsigned char* input, unsigned char** out, int w, int h, int mx, int my);
// output row i := input row h - 1 - i (output may be input).
void imageFlipRows(const unsigned char* input, unsigned char* output, int w, int h);
void intImageFlipRows(const int* input, int* output, int w, int h);
// Every pixel of each k x k block := the block's mean per channel (blocks cut by the edge
// average what they hold).
void imageBlockAverage(const unsigned char* input, unsigned char* output, int w, int h, int k);
// Per pixel: the sum over the channels of (a - b)^2.
void imageSquaredDifference(const unsigned char* a, const unsigned char* b, int* output, int w, int h);
// Over the window about (x, y): the position of the largest value (first in row order; nothing
// written when all are 0) and the root mean square channel difference on a 0..1 scale.
double windowMaxAndRms(const int* image, int w, int h, int x, int y, int window, int* outX, int* outY);
// W x H (W = H, a power of two, at least w and h): the input with the rest filled by push-pull.
bool imageFillHoles(const unsigned char* input, unsigned char** out, int w, int h, int W, int H);
