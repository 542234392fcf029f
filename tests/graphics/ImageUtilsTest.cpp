/*
 * Tests the PPM reader and writer and the image toolkit on tiny RGB images whose expected values
 * can be worked out by hand. Images are packed rows of three bytes per pixel. Functions that
 * allocate hand back a buffer through an out pointer, and each test wraps that buffer in Image so
 * it is released with std::free. Writing a PPM and reading it back returns the rows in reverse
 * order. Failures are checked through the shared test log: each bad case must return -1 or false
 * and leave exactly one line naming its cause.
 */
#include "graphics/ImageUtils.h"

#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using kova::test::log;
using kova::test::writeFile;

namespace {

// Deleter for toolkit outputs, which the tests release with std::free rather than delete.
struct Freer
{
    void operator()(unsigned char* p) const { std::free(p); }
};
using Image = std::unique_ptr<unsigned char, Freer>;

// Channel c of pixel (x, y) is 10x + 50y + c, so pixel (1, 1) channel 0 is 60. The sizes used in
// these tests keep every value below 256.
std::vector<unsigned char> gradient(int w, int h)
{
    std::vector<unsigned char> v(size_t(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                v[size_t((y * w + x) * 3 + c)] = (unsigned char)(10 * x + 50 * y + c);
    return v;
}

TEST(PPM, RoundTripComesBackUpsideDown)
{
    const unsigned char pixels[12] = {1, 2, 3, 4, 5, 6, /* row 1 */ 7, 8, 9, 10, 11, 12};
    // writePPM returns 0 on success. The header is checked byte for byte: the magic, then width
    // and height, then maxval 255.
    ASSERT_EQ(writePPM(2, 2, pixels, "two.ppm"), 0);
    EXPECT_EQ(kova::test::readFile("two.ppm").substr(0, 11), "P6\n2 2\n255\n");
    unsigned char back[12] = {};
    int w = 0, h = 0;
    // The buffer size is passed so the reader can refuse images that would not fit. The log is
    // dumped only if the read fails.
    ASSERT_EQ(readPPM(&w, &h, back, sizeof back, "two.ppm"), 0) << log().dump();
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    // The rows come back bottom first, so the two 6-byte rows trade places.
    const unsigned char flipped[12] = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(back, flipped, 12));

    // Null pixels: the sizes alone, for sizing the buffer.
    w = h = 0;
    EXPECT_EQ(readPPM(&w, &h, nullptr, 0, "two.ppm"), 0);
    EXPECT_EQ(w * h, 4);
    // Neither read may log anything.
    EXPECT_TRUE(log().lines.empty());
}

// One malformed file. name serves as both the file name and the trace label, and message is a
// fragment the single log line must contain.
struct BadPPM
{
    const char* name;
    std::string contents;
    const char* message;
};

TEST(PPM, MalformedFilesFailCleanly)
{
    // Each file targets one check. huge asks for 10^10 pixels and overflow has a width past int
    // range. maxval supplies the 6 bytes a 16-bit pixel would need, so only the maxval is at
    // fault. short holds 11 of the 12 bytes a 2 x 2 image needs. buffer is a complete 3 x 2 image
    // of 18 bytes, which exceeds the 12-byte buffer.
    const BadPPM cases[] = {
        {"magic", "P3\n1 1\n255\n" + std::string(3, 'x'), "not a binary PPM"},
        {"empty", "", "not a binary PPM"},
        {"huge", "P6\n100000 100000\n255\n" + std::string(30, 'x'), "bad size"},
        {"negative", "P6\n-4 2\n255\n" + std::string(30, 'x'), "bad size"},
        {"zero", "P6\n0 2\n255\n", "bad size"},
        {"overflow", "P6\n99999999999 2\n255\n", "bad size"},
        {"maxval", "P6\n1 1\n65535\n" + std::string(6, 'x'), "maximum value 65535"},
        {"short", "P6\n2 2\n255\n" + std::string(11, 'x'), "ends before its pixels"},
        {"header", "P6\n2", "no complete header"},
        {"buffer", "P6\n3 2\n255\n" + std::string(18, 'x'), "more than the buffer"},
    };
    for (const BadPPM& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case so that exactly one line can be attributed to it.
        log().clear();
        writeFile(c.name, c.contents);
        unsigned char buffer[12];
        int w = -7, h = -7;
        EXPECT_EQ(readPPM(&w, &h, buffer, sizeof buffer, c.name), -1);
        ASSERT_EQ(log().lines.size(), 1u) << log().dump();
        EXPECT_NE(log().lines[0].text.find(c.message), std::string::npos) << log().lines[0].text;
    }
    log().clear();
    int w, h;
    unsigned char one[3];
    // A missing file fails with -1 and its log line names the path.
    EXPECT_EQ(readPPM(&w, &h, one, 3, "no-such-file.ppm"), -1);
    EXPECT_TRUE(log().contains("cannot open no-such-file.ppm"));
    // writePPM also returns -1 for a folder that does not exist and for a zero width.
    EXPECT_EQ(writePPM(1, 1, one, "no/such/folder/x.ppm"), -1);
    EXPECT_EQ(writePPM(0, 1, one, "x.ppm"), -1);
}

TEST(ImageToolkit, MirrorPadReflectsThroughTheEdgeModulo256)
{
    // One channel shown: the row 10, 20, 30 becomes 246, 0, 10, 20, 30, 40, 50.
    const unsigned char row[9] = {10, 10, 10, 20, 20, 20, 30, 30, 30};
    unsigned char* out = nullptr;
    // Width 3 and height 1, with two margin columns on each side and no margin rows, so the result
    // is 7 pixels wide.
    ASSERT_TRUE(imageMirrorPad(row, &out, 3, 1, 2, 0));
    Image padded(out);
    // Each margin value is 2 * edge - inside, taken modulo 256. For example, the outer left pixel
    // is 2*10 - 30 = -10, which becomes 246.
    const int want[7] = {246, 0, 10, 20, 30, 40, 50};
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(out[3 * x], want[x]) << x;

    // Rows: the top and bottom margins run over the padded width, corners included.
    const unsigned char column[9] = {10, 10, 10, 20, 20, 20, 30, 30, 30};
    // Width 1 and height 3 with one margin on every side, giving a 3 x 5 result.
    ASSERT_TRUE(imageMirrorPad(column, &out, 1, 3, 1, 1));
    Image p2(out);
    EXPECT_EQ(out[3 * (0 * 3 + 0)], 0); // corner: reflected column of a reflected row
    // Row 4 is the bottom margin, column 1 is the original column, and 2*30 - 20 = 40.
    EXPECT_EQ(out[3 * (4 * 3 + 1)], 40);

    // A margin wider than the image reads nothing outside it.
    const unsigned char tiny[6] = {5, 5, 5, 9, 9, 9};
    ASSERT_TRUE(imageMirrorPad(tiny, &out, 2, 1, 4, 3));
    Image p3(out);
}

TEST(ImageToolkit, ReduceAndExpandSizes)
{
    // A ramp along x, constant along y: the reflections stay in range and the filters keep it.
    auto ramp = [](int w, int h) {
        std::vector<unsigned char> v(size_t(w * h * 3));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    v[size_t((y * w + x) * 3 + c)] = (unsigned char)(100 + 10 * x);
        return v;
    };
    std::vector<unsigned char> in = ramp(5, 3);
    unsigned char* out = nullptr;
    // Reducing maps each side n to n/2 + 1, so 5 x 3 becomes 3 x 2. The tolerance of 1 allows for
    // rounding in the smoothing filter, which leaves a linear ramp unchanged.
    ASSERT_TRUE(imageReduce(in.data(), &out, 5, 3));
    Image reduced(out);
    // 3 x 2, sampling input columns 0, 2, 4.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_NEAR(out[3 * (y * 3 + x)], 100 + 20 * x, 1) << x << "," << y;

    std::vector<unsigned char> small = ramp(3, 2);
    // Expanding maps n to 2n - 1. The 3-pixel ramp 100, 110, 120 becomes 100, 105, 110, 115, 120.
    ASSERT_TRUE(imageExpand(small.data(), &out, 3, 2));
    Image expanded(out);
    // 5 x 3: even columns keep the input pixels, odd ones lie halfway.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_NEAR(out[3 * (y * 5 + x)], 100 + 5 * x, 1) << x << "," << y;
}

TEST(ImageToolkit, PyramidOfSmallImagesStaysInside)
{
    // Reduced to 2 (or 1) pixels a side, the filters still read only the image.
    for (int w : {1, 2, 4, 6, 9}) {
        SCOPED_TRACE(w);
        std::vector<unsigned char> in = gradient(w, 2);
        unsigned char* out = nullptr;
        int ow = 0, oh = 0;
        // Four levels of reduction followed by four of expansion. The final size is written to ow
        // and oh.
        ASSERT_TRUE(imagePyramidBlur(in.data(), &out, w, 2, 4, &ow, &oh));
        Image blurred(out);
        // This replays the size arithmetic. For w = 6 the reductions give 4, 3, 2, 2 and the
        // expansions give 3, 5, 9, 17, so the output is larger than the input.
        int ew = w, eh = 2;
        for (int i = 0; i < 4; ++i) {
            ew = ew / 2 + 1;
            eh = eh / 2 + 1;
        }
        for (int i = 0; i < 4; ++i) {
            ew = 2 * ew - 1;
            eh = 2 * eh - 1;
        }
        EXPECT_EQ(ow, ew);
        EXPECT_EQ(oh, eh);
    }
    // out starts as a non-null dummy, so the test can see that a failed reduce resets it to null.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    unsigned char px[3] = {};
    EXPECT_FALSE(imageReduce(px, &out, 0, 1));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log().contains("bad image size 0 x 1"));
}

TEST(ImageToolkit, CopiesCropsAndFlips)
{
    std::vector<unsigned char> in = gradient(4, 3);
    unsigned char* out = nullptr;
    // The 4 x 3 image is placed at the top left of a 6-wide canvas. Where the canvas holds no
    // image, as at column 4 and row 3, it is zero.
    ASSERT_TRUE(imagePadCopy(in.data(), &out, 4, 3, 2, 1));
    Image padded(out);
    EXPECT_EQ(out[(1 * 6 + 3) * 3], in[(1 * 4 + 3) * 3]);
    EXPECT_EQ(out[(1 * 6 + 4) * 3], 0);
    EXPECT_EQ(out[(3 * 6 + 0) * 3], 0);

    // Crop in place: the input is the image being replaced.
    unsigned char* image = static_cast<unsigned char*>(std::malloc(in.size()));
    std::memcpy(image, in.data(), in.size());
    // The output pointer aliases the input, so the old pixels must be read before image is
    // replaced.
    ASSERT_TRUE(imageCrop(image, &image, 4, 3, 1, 2));
    Image cropped(image);
    EXPECT_EQ(image[2 * 3], in[2 * 3]);
    EXPECT_FALSE(imageCrop(in.data(), &image, 4, 3, 4, 0));
    EXPECT_EQ(cropped.get(), image); // untouched on failure

    // A 1-pixel border is removed: output pixel (0, 0) is input (1, 1), and output (1, 0) is input
    // (2, 1).
    ASSERT_TRUE(imageCropBorder(in.data(), &out, 4, 3, 1, 1));
    Image border(out);
    EXPECT_EQ(out[0], in[(1 * 4 + 1) * 3]);
    EXPECT_EQ(out[3], in[(1 * 4 + 2) * 3]);
    EXPECT_FALSE(imageCropBorder(in.data(), &out, 4, 3, 2, 0));

    std::vector<unsigned char> flipped(in.size());
    // Row 0 of the output is row 2 of the input.
    imageFlipRows(in.data(), flipped.data(), 4, 3);
    EXPECT_EQ(flipped[0], in[(2 * 4) * 3]);
    imageFlipRows(flipped.data(), flipped.data(), 4, 3); // in place
    EXPECT_EQ(flipped, in);

    const int ints[6] = {1, 2, 3, 4, 5, 6};
    int back[6];
    // Width 2 and height 3: the rows {1,2}, {3,4} and {5,6} are reversed, so the first value is 5
    // and the last is 2.
    intImageFlipRows(ints, back, 2, 3);
    EXPECT_EQ(back[0], 5);
    EXPECT_EQ(back[5], 2);
}

TEST(ImageToolkit, BlockAverageDifferencesAndWindow)
{
    std::vector<unsigned char> in = gradient(4, 4);
    std::vector<unsigned char> avg(in.size());
    imageBlockAverage(in.data(), avg.data(), 4, 4, 2);
    // Block (0,0): x 0..1, y 0..1 → (0 + 10 + 50 + 60) / 4 = 30.
    EXPECT_EQ(avg[0], 30);
    EXPECT_EQ(avg[(1 * 4 + 1) * 3], 30);
    // A block cut by the edge averages what it holds.
    std::vector<unsigned char> odd = gradient(3, 3), oddAvg(odd.size());
    // With blocks of 2 on a 3 x 3 image, the bottom-right block holds only pixel (2, 2), so it
    // averages to that pixel.
    imageBlockAverage(odd.data(), oddAvg.data(), 3, 3, 2);
    EXPECT_EQ(oddAvg[(2 * 3 + 2) * 3], odd[(2 * 3 + 2) * 3]);

    std::vector<int> diff(16);
    // There is one int per pixel: the squared differences summed over the three channels. Pixel 0
    // differs from its average by 30 in each channel, which gives 3 * 900.
    imageSquaredDifference(in.data(), avg.data(), diff.data(), 4, 4);
    EXPECT_EQ(diff[0], 3 * 30 * 30);

    int mx = -1, my = -1;
    double rms = windowMaxAndRms(diff.data(), 4, 4, 1, 1, 4, &mx, &my);
    // Window rows and columns 0..3; the largest is the first of the four corners in row order.
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 0);
    double sum = 0;
    for (int v : diff)
        sum += v;
    // The window sum is divided by 48, which is 16 pixels times 3 channels. The result is scaled
    // by 255, so full-range differences would give 1.
    EXPECT_NEAR(rms, std::sqrt(sum / 48.0) / 255.0, 1e-12);

    std::vector<int> zero(16, 0);
    mx = my = -1;
    // An all-zero window yields 0, and the maximum position keeps its initial -1.
    EXPECT_EQ(windowMaxAndRms(zero.data(), 4, 4, 2, 2, 2, &mx, &my), 0.0);
    EXPECT_EQ(mx, -1);
    // Window coordinates of 40, 40 lie outside the image and also yield 0.
    EXPECT_EQ(windowMaxAndRms(zero.data(), 4, 4, 40, 40, 2, &mx, &my), 0.0);
}

TEST(ImageToolkit, FillHolesSpreadsTheKnownPixels)
{
    // A 3 x 2 image in an 8 x 8 working square: the holes take the means of the pixels near them.
    std::vector<unsigned char> in(3 * 2 * 3, 200);
    unsigned char* out = nullptr;
    // The working square must be a power of two that holds the image. 8 x 8 passes, 6 x 6 is not a
    // power of two, and 2 x 2 is smaller than 3 x 2.
    ASSERT_TRUE(imageFillHoles(in.data(), &out, 3, 2, 8, 8));
    Image filled(out);
    for (int i = 0; i < 8 * 8 * 3; ++i)
        ASSERT_EQ(out[i], 200) << i;
    EXPECT_FALSE(imageFillHoles(in.data(), &out, 3, 2, 6, 6));
    EXPECT_FALSE(imageFillHoles(in.data(), &out, 3, 2, 2, 2));
    EXPECT_TRUE(log().contains("square power of two"));
    // A 1 x 1 image in a 1 x 1 square has no holes and keeps its value.
    ASSERT_TRUE(imageFillHoles(in.data(), &out, 1, 1, 1, 1));
    Image one(out);
    EXPECT_EQ(out[0], 200);
}

} // namespace
