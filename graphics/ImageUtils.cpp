/*
 * Reads and writes binary PPM files and builds, pads, crops, flips, averages and compares packed
 * RGB byte images, all addressed through at(). The pyramid path runs imagePyramidBlur through
 * imageReduce and imageExpand; each of those mirror-pads its input with imageMirrorPad, filters it
 * into a temporary vector and frees the padding before allocating its result. Allocating
 * operations return false on failure, and all of them except imageCrop clear the out-pointer
 * through fail(); imageCrop leaves *image as it was. imageFillHoles builds its own pyramid of
 * known-pixel masks instead of using the reduce and expand pair.
 */
#include "graphics/ImageUtils.h"

#include "elements/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Larger sides are refused: no image of the program comes near, and w * h * 3 stays in range.
constexpr int kMaxSide = 1 << 15;

// Takes the operation name so that one check serves every entry point and its error line names the
// caller.
bool sizeOk(const char* op, int w, int h)
{
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        printError("%s: bad image size %d x %d", op, w, h);
        return false;
    }
    return true;
}

unsigned char* allocImage(const char* op, int w, int h, bool zero = false)
{
    // The product is taken in size_t because at the largest side, 32768 x 32768 x 3 is about
    // 3.2e9, past the int range.
    size_t bytes = size_t(w) * size_t(h) * 3;
    // calloc is used when zero is set, so that pixels a caller never writes, such as the extra
    // rows and columns of imagePadCopy, read as black.
    auto* p = static_cast<unsigned char*>(zero ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (!p)
        printError("%s: out of memory for %d x %d", op, w, h);
    return p;
}

inline size_t at(int x, int y, int w)
{
    // Gives the byte offset of the first channel of pixel (x, y) in a row w pixels wide; for
    // example, (2, 1) at width 4 is (1 * 4 + 2) * 3 = 18.
    return (size_t(y) * size_t(w) + size_t(x)) * 3;
}

// Clears the caller's pointer when one was given, so that a failed call never leaves a stale
// result behind, and returns false so that callers can return it directly.
bool fail(unsigned char** out)
{
    if (out)
        *out = nullptr;
    return false;
}

} // namespace

// Width and height are written only after every header check passes, and the file is closed on
// every return path.
int readPPM(int* width, int* height, unsigned char* pixels, size_t capacity, const char* path)
{
    if (!path || !width || !height) {
        printError("readPPM: no file given");
        return -1;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        printError("readPPM: cannot open %s", path);
        return -1;
    }
    int w = 0, h = 0, maxValue = 0;
    char magic[3] = {};
    bool header = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && magic[1] == '6';
    if (!header) {
        printError("readPPM: %s is not a binary PPM (P6) file", path);
        std::fclose(f);
        return -1;
    }
    // fscanf skips whitespace before each number; the single fgetc then consumes the one byte that
    // must follow the maximum value, so that the pixel bytes start at the next read.
    if (std::fscanf(f, "%d %d %d", &w, &h, &maxValue) != 3 || std::fgetc(f) == EOF) {
        printError("readPPM: %s has no complete header", path);
        std::fclose(f);
        return -1;
    }
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        printError("readPPM: %s has a bad size %d x %d", path, w, h);
        std::fclose(f);
        return -1;
    }
    if (maxValue != 255) {
        printError("readPPM: %s has maximum value %d; only 255 is read", path, maxValue);
        std::fclose(f);
        return -1;
    }
    *width = w;
    *height = h;
    // A null buffer makes this a size query: both sizes are set and no pixel data is read.
    if (!pixels) {
        std::fclose(f);
        return 0;
    }
    size_t row = size_t(w) * 3;
    // For example, 1024 x 1024 needs 3145728 bytes, and a file larger than capacity is refused
    // before any data is read.
    if (row * size_t(h) > capacity) {
        printError("readPPM: %s holds %d x %d pixels, more than the buffer", path, w, h);
        std::fclose(f);
        return -1;
    }
    // Rows are stored in file order, so an image read here and passed straight to writePPM comes
    // out upside down unless imageFlipRows runs in between.
    for (int y = 0; y < h; ++y)
        if (std::fread(pixels + row * size_t(y), 1, row, f) != row) {
            printError("readPPM: %s ends before its pixels do", path);
            std::fclose(f);
            return -1;
        }
    std::fclose(f);
    return 0;
}

// Writes the header, then the buffer rows from last to first with a flush after each one; any
// failed write, flush or close becomes one error line and -1.
int writePPM(int width, int height, const unsigned char* pixels, const char* path)
{
    if (!pixels || !path || !sizeOk("writePPM", width, height))
        return -1;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        printError("writePPM: cannot open %s", path);
        return -1;
    }
    // fprintf returns a negative count on failure, so a positive count marks success.
    bool ok = std::fprintf(f, "P6\n%i %i\n255\n", width, height) > 0;
    size_t row = size_t(width) * 3;
    for (int y = height - 1; ok && y >= 0; --y) {
        ok = std::fwrite(pixels + row * size_t(y), 1, row, f) == row;
        ok = ok && std::fflush(f) == 0;
    }
    // fclose runs even after a failed write so that the handle is released, and its result is
    // folded into ok.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        printError("writePPM: cannot write %s", path);
        return -1;
    }
    return 0;
}

// Copies the image into the centre of a zeroed buffer, fills the left and right margins of the
// image rows, and then fills the top and bottom margins across the full padded width.
bool imageMirrorPad(const unsigned char* input, unsigned char** out, int w, int h, int px, int py)
{
    if (!input || !out || !sizeOk("imageMirrorPad", w, h) || px < 0 || py < 0 || px > kMaxSide || py > kMaxSide)
        return fail(out);
    int W = w + 2 * px, H = h + 2 * py;
    unsigned char* p = allocImage("imageMirrorPad", W, H, true);
    if (!p)
        return fail(out);
    for (int y = 0; y < h; ++y)
        std::memcpy(p + at(px, py + y, W), input + at(0, y, w), size_t(w) * 3);
    // The pixel k places outside an edge mirrors the one k places inside; a margin wider than
    // the image reflects its far edge.
    for (int y = py; y < py + h; ++y)
        for (int k = 1; k <= px; ++k) {
            // For w = 1, in is 0, so every side margin pixel equals the edge pixel; for w = 3 and
            // px = 4, both k = 3 and k = 4 reflect the pixel at offset 2.
            int in = std::min(k, w - 1);
            for (int c = 0; c < 3; ++c) {
                unsigned char left = p[at(px, y, W) + c], right = p[at(px + w - 1, y, W) + c];
                // The sum is computed in int and then wrapped to a byte: with left = 10 and inner
                // = 30 the result is -10, which is stored as 246.
                p[at(px - k, y, W) + c] = (unsigned char)(2 * left - p[at(px + in, y, W) + c]);
                p[at(px + w - 1 + k, y, W) + c] = (unsigned char)(2 * right - p[at(px + w - 1 - in, y, W) + c]);
            }
        }
    // This pass runs after the side margins are written and spans the full width W, so the corners
    // become reflections of those side margins.
    for (int k = 1; k <= py; ++k) {
        int in = std::min(k, h - 1);
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned char top = p[at(x, py, W) + c], bottom = p[at(x, py + h - 1, W) + c];
                p[at(x, py - k, W) + c] = (unsigned char)(2 * top - p[at(x, py + in, W) + c]);
                p[at(x, py + h - 1 + k, W) + c] = (unsigned char)(2 * bottom - p[at(x, py + h - 1 - in, W) + c]);
            }
    }
    *out = p;
    return true;
}

// Filters rows and then columns, keeping every second position; output sample j reads padded
// columns 2j to 2j + 4, which are centred on input column 2j.
bool imageReduce(const unsigned char* input, unsigned char** out, int w, int h)
{
    // The weights sum to 1, so a flat area keeps its value apart from the truncation below.
    static const double kernel[5] = {0.05, 0.25, 0.4, 0.25, 0.05};
    if (!input || !out || !sizeOk("imageReduce", w, h))
        return fail(out);
    unsigned char* padded = nullptr;
    if (!imageMirrorPad(input, &padded, w, h, 2, 2))
        return fail(out);
    const int PW = w + 4, PH = h + 4;
    // With w = 4, ow is 3; sample j = 2 reads padded columns 4 to 8, but PW is 8, so column 8 is
    // clamped to 7.
    const int ow = w / 2 + 1, oh = h / 2 + 1;
    // An even side puts the last sample one pixel past the image: taps beyond the pad repeat
    // its outermost pixel.
    auto clampX = [PW](int x) { return std::min(x, PW - 1); };
    auto clampY = [PH](int y) { return std::min(y, PH - 1); };
    // The horizontal pass covers all PH padded rows, so the vertical pass still has two pad rows
    // on each side.
    std::vector<unsigned char> rows(size_t(ow) * size_t(PH) * 3);
    for (int y = 0; y < PH; ++y)
        for (int j = 0; j < ow; ++j)
            for (int c = 0; c < 3; ++c) {
                double s = 0.0;
                for (int t = 0; t < 5; ++t)
                    s += kernel[t] * padded[at(clampX(2 * j + t), y, PW) + c];
                // int() truncates, so a sum of 127.9 is stored as 127.
                rows[at(j, y, ow) + c] = (unsigned char)int(s);
            }
    // The padded copy is freed before the output is allocated, so an allocation failure leaves
    // nothing to release.
    std::free(padded);
    unsigned char* p = allocImage("imageReduce", ow, oh);
    if (!p)
        return fail(out);
    for (int i = 0; i < oh; ++i)
        for (int x = 0; x < ow; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0.0;
                for (int t = 0; t < 5; ++t)
                    s += kernel[t] * rows[at(x, clampY(2 * i + t), ow) + c];
                p[at(x, i, ow) + c] = (unsigned char)int(s);
            }
    *out = p;
    return true;
}

// Even outputs sit on input pixels and blend them 0.1/0.8/0.1 with their neighbours, while odd
// outputs average the two pixels they fall between; every padded column is interpolated vertically
// first, then each row horizontally.
bool imageExpand(const unsigned char* input, unsigned char** out, int w, int h)
{
    // Sides above kMaxSide / 2 are refused, because 2w - 1 would then exceed kMaxSide.
    if (!input || !out || !sizeOk("imageExpand", w, h) || w > kMaxSide / 2 || h > kMaxSide / 2)
        return fail(out);
    unsigned char* padded = nullptr;
    if (!imageMirrorPad(input, &padded, w, h, 1, 1))
        return fail(out);
    const int PW = w + 2;
    // With w = 3, ow is 5: outputs 0, 2 and 4 fall on input columns 0, 1 and 2, and outputs 1 and
    // 3 fall between them.
    const int ow = 2 * w - 1, oh = 2 * h - 1;
    // Output position n from the padded samples around input k = n / 2 (padded k + 1).
    auto sample = [](int n, auto value) {
        // For n = 3, k is 1 and n is odd, so the result is 0.5 * padded 2 + 0.5 * padded 3, which
        // are input pixels 1 and 2.
        int k = n / 2;
        if (n % 2 == 0)
            return 0.1 * value(k) + 0.8 * value(k + 1) + 0.1 * value(k + 2);
        return 0.5 * value(k + 1) + 0.5 * value(k + 2);
    };
    // Holds oh rows of all PW padded columns, so the horizontal pass keeps its one-pixel pad on
    // each side.
    std::vector<unsigned char> cols(size_t(PW) * size_t(oh) * 3);
    for (int r = 0; r < oh; ++r)
        for (int x = 0; x < PW; ++x)
            for (int c = 0; c < 3; ++c)
                cols[at(x, r, PW) + c] =
                    (unsigned char)int(sample(r, [&](int py) { return double(padded[at(x, py, PW) + c]); }));
    std::free(padded);
    unsigned char* p = allocImage("imageExpand", ow, oh);
    if (!p)
        return fail(out);
    for (int r = 0; r < oh; ++r)
        for (int n = 0; n < ow; ++n)
            for (int c = 0; c < 3; ++c)
                p[at(n, r, ow) + c] =
                    (unsigned char)int(sample(n, [&](int px) { return double(cols[at(px, r, PW) + c]); }));
    *out = p;
    return true;
}

// Works on a private copy of the input: each step frees the current image and adopts the step's
// result, so only one full image is held between steps and the input is never written.
bool imagePyramidBlur(const unsigned char* input, unsigned char** out, int w, int h, int levels, int* outWidth,
                      int* outHeight)
{
    // Only a negative level count prints here; bad sizes are reported by sizeOk, and null pointers
    // fail silently.
    if (!input || !out || !sizeOk("imagePyramidBlur", w, h) || levels < 0) {
        if (levels < 0)
            printError("imagePyramidBlur: bad level count %d", levels);
        return fail(out);
    }
    unsigned char* current = allocImage("imagePyramidBlur", w, h);
    if (!current)
        return fail(out);
    std::memcpy(current, input, size_t(w) * size_t(h) * 3);
    int cw = w, ch = h;
    // On failure next is null, so current becomes null and nothing is left to free when the caller
    // returns; the sizes change only on success.
    auto step = [&](bool reduce) {
        unsigned char* next = nullptr;
        bool ok = reduce ? imageReduce(current, &next, cw, ch) : imageExpand(current, &next, cw, ch);
        std::free(current);
        current = next;
        if (ok) {
            // Sizes need not return to the original: w = 10 with one level reduces to 6 and
            // expands to 11, which is why the final size is reported.
            cw = reduce ? cw / 2 + 1 : 2 * cw - 1;
            ch = reduce ? ch / 2 + 1 : 2 * ch - 1;
        }
        return ok;
    };
    // With levels = 0 both loops are skipped, and the result is a copy of the input at its own
    // size.
    for (int i = 0; i < levels; ++i)
        if (!step(true))
            return fail(out);
    for (int i = 0; i < levels; ++i)
        if (!step(false))
            return fail(out);
    *out = current;
    if (outWidth)
        *outWidth = cw;
    if (outHeight)
        *outHeight = ch;
    return true;
}

bool imagePadCopy(const unsigned char* input, unsigned char** out, int w, int h, int extraColumns, int extraRows)
{
    // Each extra is capped at kMaxSide before the addition so the sum cannot overflow int; with w
    // of at least 1, a capped value still exceeds the limit and is refused.
    if (!input || !out || !sizeOk("imagePadCopy", w, h) || extraColumns < 0 || extraRows < 0 ||
        !sizeOk("imagePadCopy", w + std::min(extraColumns, kMaxSide), h + std::min(extraRows, kMaxSide)))
        return fail(out);
    int W = w + extraColumns, H = h + extraRows;
    unsigned char* p = allocImage("imagePadCopy", W, H, true);
    if (!p)
        return fail(out);
    // Only the first w pixels of the first h rows are written; calloc leaves the rest zero.
    for (int y = 0; y < h; ++y)
        std::memcpy(p + at(0, y, W), input + at(0, y, w), size_t(w) * 3);
    *out = p;
    return true;
}

// The new image is built before *image is freed, so input may be *image; a failure leaves *image
// untouched.
bool imageCrop(const unsigned char* input, unsigned char** image, int w, int h, int cutColumns, int cutRows)
{
    if (!input || !image || !sizeOk("imageCrop", w, h))
        return false;
    int W = w - cutColumns, H = h - cutRows;
    if (cutColumns < 0 || cutRows < 0 || W < 1 || H < 1) {
        printError("imageCrop: cannot cut %d x %d from %d x %d", cutColumns, cutRows, w, h);
        return false;
    }
    unsigned char* p = allocImage("imageCrop", W, H);
    if (!p)
        return false;
    for (int y = 0; y < H; ++y)
        std::memcpy(p + at(0, y, W), input + at(0, y, w), size_t(W) * 3);
    std::free(*image);
    *image = p;
    return true;
}

bool imageCropBorder(const unsigned char* input, unsigned char** out, int w, int h, int mx, int my)
{
    if (!input || !out || !sizeOk("imageCropBorder", w, h))
        return fail(out);
    if (mx < 0 || my < 0 || w - 2 * mx < 1 || h - 2 * my < 1) {
        printError("imageCropBorder: cannot cut borders %d, %d from %d x %d", mx, my, w, h);
        return fail(out);
    }
    int W = w - 2 * mx, H = h - 2 * my;
    unsigned char* p = allocImage("imageCropBorder", W, H);
    if (!p)
        return fail(out);
    for (int y = 0; y < H; ++y)
        std::memcpy(p + at(0, y, W), input + at(mx, my + y, w), size_t(W) * 3);
    *out = p;
    return true;
}

namespace {

// When input equals output, rows are swapped in pairs through one temporary row: h = 5 swaps rows
// 0 and 4, then 1 and 3, and leaves row 2 in place.
template <typename T>
void flipRows(const T* input, T* output, int w, int h, int perPixel)
{
    if (!input || !output || w < 1 || h < 1)
        return;
    // perPixel counts elements, not bytes: 3 per pixel for RGB bytes and 1 for int images.
    size_t row = size_t(w) * size_t(perPixel);
    if (input == output) {
        std::vector<T> tmp(row);
        for (int i = 0; i < h / 2; ++i) {
            T* a = output + row * size_t(i);
            T* b = output + row * size_t(h - 1 - i);
            std::copy(a, a + row, tmp.begin());
            std::copy(b, b + row, a);
            std::copy(tmp.begin(), tmp.end(), b);
        }
        return;
    }
    for (int i = 0; i < h; ++i)
        std::memcpy(output + row * size_t(i), input + row * size_t(h - 1 - i), row * sizeof(T));
}

} // namespace

void imageFlipRows(const unsigned char* input, unsigned char* output, int w, int h)
{
    flipRows(input, output, w, h, 3);
}

void intImageFlipRows(const int* input, int* output, int w, int h)
{
    flipRows(input, output, w, h, 1);
}

// Walks k x k tiles from the top-left corner; edge tiles are clipped by ex and ey, so w = 10 with
// k = 4 gives tiles 4, 4 and 2 wide.
void imageBlockAverage(const unsigned char* input, unsigned char* output, int w, int h, int k)
{
    if (!input || !output || w < 1 || h < 1)
        return;
    if (k < 1) {
        printError("imageBlockAverage: bad block size %d", k);
        return;
    }
    for (int by = 0; by < h; by += k)
        for (int bx = 0; bx < w; bx += k) {
            int ex = std::min(bx + k, w), ey = std::min(by + k, h);
            long cells = long(ex - bx) * long(ey - by);
            // Each channel of a block is fully read before any of it is written, so output may be
            // the same buffer as input.
            for (int c = 0; c < 3; ++c) {
                long sum = 0;
                for (int y = by; y < ey; ++y)
                    for (int x = bx; x < ex; ++x)
                        sum += input[at(x, y, w) + c];
                // Integer division truncates the mean: a sum of 7 over 2 cells gives 3.
                auto mean = (unsigned char)(sum / cells);
                for (int y = by; y < ey; ++y)
                    for (int x = bx; x < ex; ++x)
                        output[at(x, y, w) + c] = mean;
            }
        }
}

void imageSquaredDifference(const unsigned char* a, const unsigned char* b, int* output, int w, int h)
{
    if (!a || !b || !output || w < 1 || h < 1)
        return;
    size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i) {
        // Each result is at most 3 * 255^2 = 195075, which fits in int.
        int s = 0;
        for (int c = 0; c < 3; ++c) {
            int d = int(a[3 * i + size_t(c)]) - int(b[3 * i + size_t(c)]);
            s += d * d;
        }
        output[i] = s;
    }
}

double windowMaxAndRms(const int* image, int w, int h, int x, int y, int window, int* outX, int* outY)
{
    if (!image || w < 1 || h < 1)
        return 0.0;
    int half = window / 2;
    // The window spans half - 1 cells before the centre and half after it, clipped to the image:
    // window = 4 at x = 10 covers columns 9 to 12, and window = 5 covers the same columns.
    int y0 = std::max(0, y - half + 1), y1 = std::min(y + half, h - 1);
    int x0 = std::max(0, x - half + 1), x1 = std::min(x + half, w - 1);
    if (y0 > y1 || x0 > x1)
        return 0.0;
    double sum = 0.0;
    int best = 0;
    for (int r = y0; r <= y1; ++r)
        for (int c = x0; c <= x1; ++c) {
            int v = image[size_t(r) * size_t(w) + size_t(c)];
            sum += v;
            if (v > best) {
                best = v;
                if (outX)
                    *outX = c;
                if (outY)
                    *outY = r;
            }
        }
    // For values from imageSquaredDifference, dividing by cells * 3 gives the mean squared
    // difference per channel; a uniform 195075 gives a root of 255, which scales to 1.0.
    double cells = double(y1 - y0 + 1) * double(x1 - x0 + 1);
    return std::sqrt(sum / (cells * 3.0)) / 255.0;
}

// Marks the input pixels as known in a W x W base level, averages the known pixels into ever
// coarser levels down to 1 x 1, then fills each unknown pixel from its parent, coarsest level
// first.
bool imageFillHoles(const unsigned char* input, unsigned char** out, int w, int h, int W, int H)
{
    if (!input || !out || !sizeOk("imageFillHoles", w, h) || !sizeOk("imageFillHoles", W, H))
        return fail(out);
    // W & (W - 1) is zero only for powers of two: 64 & 63 = 0, but 48 & 47 = 32.
    if (W != H || (W & (W - 1)) != 0 || W < w || H < h) {
        printError("imageFillHoles: the working size %d x %d must be a square power of two of at least %d x %d", W,
                   H, w, h);
        return fail(out);
    }
    struct Level
    {
        int side;
        std::vector<double> value; // 3 per pixel
        std::vector<char> mask;
    };
    // L = floor(log2(W + 1)); W = 64 gives 6, so the levels have sides 64, 32, 16, 8, 4, 2 and 1.
    const int L = int(std::floor(std::log2(double(W) + 1.0)));
    std::vector<Level> levels(size_t(L) + 1);
    Level& base = levels[0];
    base.side = W;
    base.value.assign(size_t(W) * size_t(W) * 3, 0.0);
    base.mask.assign(size_t(W) * size_t(W), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                base.value[at(x, y, W) + c] = std::clamp(double(input[at(x, y, w) + c]), 0.0, 255.0);
            base.mask[size_t(y) * size_t(W) + size_t(x)] = 1;
        }
    // Push: each coarser pixel is the mean of the known pixels of its 2 x 2 block.
    for (int l = 1; l <= L; ++l) {
        const Level& fine = levels[size_t(l) - 1];
        Level& coarse = levels[size_t(l)];
        coarse.side = std::max(1, fine.side / 2);
        coarse.value.assign(size_t(coarse.side) * size_t(coarse.side) * 3, 0.0);
        coarse.mask.assign(size_t(coarse.side) * size_t(coarse.side), 0);
        for (int y = 0; y < coarse.side; ++y)
            for (int x = 0; x < coarse.side; ++x) {
                double s[3] = {0, 0, 0};
                int n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        int fx = 2 * x + dx, fy = 2 * y + dy;
                        if (fx >= fine.side || fy >= fine.side || !fine.mask[size_t(fy) * size_t(fine.side) + size_t(fx)])
                            continue;
                        ++n;
                        for (int c = 0; c < 3; ++c)
                            s[c] += fine.value[at(fx, fy, fine.side) + c];
                    }
                // A block with no known pixel stays unknown at this level; since w and h are at
                // least 1, the 1 x 1 top level is always known, so the pull pass fills every hole.
                if (n == 0)
                    continue;
                coarse.mask[size_t(y) * size_t(coarse.side) + size_t(x)] = 1;
                for (int c = 0; c < 3; ++c)
                    coarse.value[at(x, y, coarse.side) + c] = s[c] / n;
            }
    }
    // Pull: from the coarsest level down, every hole takes its parent's value.
    for (int l = L - 1; l >= 0; --l) {
        // The pass runs from coarse to fine so that each parent has already been filled when its
        // children read from it; known pixels keep their own values.
        Level& fine = levels[size_t(l)];
        const Level& parent = levels[size_t(l) + 1];
        for (int y = 0; y < fine.side; ++y)
            for (int x = 0; x < fine.side; ++x) {
                if (fine.mask[size_t(y) * size_t(fine.side) + size_t(x)])
                    continue;
                int px = std::min(x / 2, parent.side - 1), py = std::min(y / 2, parent.side - 1);
                for (int c = 0; c < 3; ++c)
                    fine.value[at(x, y, fine.side) + c] = parent.value[at(px, py, parent.side) + c];
            }
    }
    unsigned char* p = allocImage("imageFillHoles", W, H);
    if (!p)
        return fail(out);
    // Writes every pixel of the W x H base level, input pixels and filled holes alike.
    for (size_t i = 0; i < base.value.size(); ++i)
        p[i] = (unsigned char)int(std::clamp(base.value[i], 0.0, 255.0));
    *out = p;
    return true;
}
