// Pictures in their file formats and pictures drawn again from the
// program's own CSV, through the real binary: PNG and PDF by the companion
// (decoded and compared with rsvg-convert's drawing of the same SVG), the
// format chosen by the file's name or --plot-format, the companion missing
// or failing; --plot-from gives the whole run's picture byte for byte from
// its CSV, from its shards joined in any order too, of the cells' own
// figures, the pass figures and the time-domain figures, and refuses a file
// that is not one survey of the program's CSV, writing nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramRun;

// Runs with empty standard input; a test that feeds a CSV through a pipe calls run_program itself.
ProgramRun run_with(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  options.arguments = arguments;
  return testing_support::run_program("", options);
}

// A file that cannot be opened gives an empty string, just as an empty file does, so a check
// against "" does not tell the two apart. Where it matters whether a file was created, exists is
// used.
std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Binary mode keeps CR LF and line feeds as given, which the refusal cases depend on. The stream
// closes on return, so the text is on disk before a program is started to read it.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

// Asks about the name itself, without following a symbolic link, so even a dangling link left at
// the path counts as something there.
bool exists(const std::string& path) {
  struct stat s {};
  return ::lstat(path.c_str(), &s) == 0;
}

// The same name always gives the same path, so each run writes over the file of the one before.
// Tests that check for absence need a name that nothing else writes, or must remove it first.
std::string temp(const std::string& name) { return ::testing::TempDir() + "skycov-picture-" + name; }

#ifdef SKYCOV_RENDER_BUILT

// The same with another binary (a copy of the program elsewhere).
ProgramRun run_binary(const std::string& binary, const std::vector<std::string>& arguments) {
  // The words go through the shell in single quotes, which keeps spaces and other special
  // characters as they are. An argument or path must not hold a single quote itself.
  std::string command = "'" + binary + "'";
  for (const std::string& a : arguments) command += " '" + a + "'";
  const std::string err = ::testing::TempDir() + "skycov-picture-err.txt";
  const std::string out = ::testing::TempDir() + "skycov-picture-out.txt";
  command += " </dev/null >'" + out + "' 2>'" + err + "'";
  ProgramRun run;
  const int status = std::system(command.c_str());
  // A death by signal is mapped to 128 plus the signal's number, as shells do, so it cannot be
  // mistaken for one of the program's own small statuses.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream e(err, std::ios::binary), o(out, std::ios::binary);
  run.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
  run.out.assign(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
  return run;
}

// ---- PNG, decoded here: the signature, IHDR, the IDAT stream inflated and
// its rows unfiltered.

struct Image {
  // Width, height and channels describe how pixels is laid out: width times channels bytes a row,
  // without padding. Before a successful decode pixels is empty, so check the size before asking
  // for a pixel.
  std::uint32_t width = 0, height = 0;
  int channels = 0;                  // 3 (RGB) or 4 (RGBA), 8 bits each
  std::vector<std::uint8_t> pixels;  // rows top down
  // The pixel at (x, y) as 0xRRGGBB (its alpha left out).
  std::uint32_t rgb(std::uint32_t x, std::uint32_t y) const {
    // Rows are stored one after another, so the offset is (y width + x) channels: at a width of 40
    // in RGBA, pixel (10, 20) starts at byte (800 + 10) 4 = 3240. The coordinates are not checked
    // against the size.
    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  }
  std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const {
    // A picture without an alpha channel is opaque throughout, so RGB and RGBA pictures can be
    // compared by the same calls.
    return channels == 4 ? pixels[(static_cast<std::size_t>(y) * width + x) * channels + 3] : 255;
  }
};

// Reads four bytes, the most significant first, as PNG stores its numbers: 00 00 01 02 gives 258.
// The cast to an unsigned byte is needed where char is signed, or a byte from 0x80 up would set
// all the higher bits. The caller sees to it that four bytes are there.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<std::uint8_t>(bytes[at + k]);
  return value;
}

// The image of a PNG file; a failure (and an empty image) when it is not one
// that this reader takes: 8-bit RGB or RGBA, not interlaced.
Image decode_png(const std::string& png) {
  Image image;
  const std::string signature = "\x89PNG\r\n\x1a\n";
  EXPECT_EQ(png.substr(0, 8), signature) << "not a PNG signature";
  // The expectation above only records the failure; without this return the reader would go on to
  // take arbitrary bytes for chunk lengths.
  if (png.substr(0, 8) != signature) return image;
  std::string compressed;
  bool ended = false;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 bytes
  // more than its data. The loop needs at least that much left, and it stops at IEND whatever
  // follows.
  for (std::size_t at = 8; at + 12 <= png.size() && !ended;) {
    const std::uint32_t length = big_endian(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    const std::uint32_t crc = big_endian(png, at + 8 + length);
    // The checksum covers the type and the data but not the length, hence the start at at + 4 and
    // the count of length + 4.
    EXPECT_EQ(crc, static_cast<std::uint32_t>(::crc32(::crc32(0, nullptr, 0),
                                                      reinterpret_cast<const Bytef*>(png.data() + at + 4),
                                                      static_cast<uInt>(length + 4))))
        << "the CRC of chunk " << type;
    if (type == "IHDR") {
      // The header's data are width (bytes 0 to 3), height (4 to 7), bit depth (8), colour type
      // (9), compression, filter method and interlace (12). Colour type 2 is RGB and 6 is RGBA.
      image.width = big_endian(data, 0);
      image.height = big_endian(data, 4);
      EXPECT_EQ(static_cast<int>(data[8]), 8) << "bit depth";
      EXPECT_TRUE(data[9] == 2 || data[9] == 6) << "colour type " << static_cast<int>(data[9]);
      EXPECT_EQ(static_cast<int>(data[12]), 0) << "interlace";
      image.channels = data[9] == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      // The pixel data are one zlib stream that may be cut at any byte into several IDAT chunks,
      // so the pieces are joined before anything is inflated.
      compressed += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(ended) << "no IEND chunk";
  const std::size_t stride = static_cast<std::size_t>(image.width) * image.channels;
  // Each row is stored with one filter byte before it. A 40 x 30 RGBA picture has rows of 160
  // bytes and inflates to 161 x 30 = 4830. That size must be known beforehand, as uncompress is
  // given the room it may fill.
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf raw_size = static_cast<uLongf>(raw.size());
  const int inflated = ::uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()),
                                    static_cast<uLong>(compressed.size()));
  EXPECT_EQ(inflated, Z_OK);
  EXPECT_EQ(raw_size, raw.size());
  // Data of another length than the header promises are not unfiltered at all, since the rows
  // would be read from the wrong places.
  if (inflated != Z_OK || raw_size != raw.size()) return Image{};
  image.pixels.assign(stride * image.height, 0);
  // The filters look back by a whole pixel, not by one byte, so that red is predicted from red and
  // green from green.
  const std::size_t bpp = static_cast<std::size_t>(image.channels);
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* row = &image.pixels[y * stride];
    // The row above as already decoded, not as stored; rows therefore have to be undone from the
    // top down. The first row has none and counts as having zeros above it.
    const std::uint8_t* up = y > 0 ? &image.pixels[(y - 1) * stride] : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // The bytes to the left, above, and above to the left. Beyond the picture's edge they are
      // zero, as the PNG format lays down.
      const int a = i >= bpp ? row[i - bpp] : 0, b = up ? up[i] : 0, c = up && i >= bpp ? up[i - bpp] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          // The sum is taken in int, so it does not wrap at 256: 200 and 100 give 150.
          predicted = (a + b) / 2;
          break;
        case 4: {
          // The Paeth filter picks the neighbour nearest to a + b - c, ties going to a, then b.
          // With a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is
          // taken.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          ADD_FAILURE() << "filter " << int(filter);
          return Image{};
      }
      // The addition is modulo 256, which the narrowing cast does: a stored 250 on a prediction of
      // 10 gives 4.
      row[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
  }
  return image;
}

// The width and height attributes of an SVG document's root.
std::pair<std::uint32_t, std::uint32_t> svg_size(const std::string& svg) {
  // Starting at the root element passes over whatever comes before it, such as the XML
  // declaration.
  const std::size_t root = svg.find("<svg ");
  auto attribute = [&](const std::string& name) {
    // The space before the name keeps an attribute like stroke-width from being taken for width.
    // The 3 added below steps over that space, the equals sign and the opening quote; stoul then
    // reads up to the first character that is no digit.
    const std::size_t at = svg.find(" " + name + "=\"", root);
    return static_cast<std::uint32_t>(std::stoul(svg.substr(at + name.size() + 3)));
  };
  return {attribute("width"), attribute("height")};
}

std::string companion() { return std::string(SKYCOV_RENDER_BINARY); }

// rsvg-convert's PNG of an SVG document at its own size, "" when there is no
// rsvg-convert.
std::string rsvg_convert_png(const std::string& svg) {
  // Machines without rsvg-convert are allowed for: the caller leaves out the comparison on an
  // empty result, and its other checks still run.
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) return "";
  const std::string in = temp("reference.svg"), out = temp("reference.png");
  write_file(in, svg);
  const int status = std::system(("rsvg-convert -f png -o '" + out + "' '" + in + "'").c_str());
  EXPECT_EQ(status, 0);
  return file_text(out);
}

// The companion alone: a document of known shapes gives a PNG of its size
// whose pixels are the shapes' colours.
TEST(Raster, CompanionDrawsAKnownDocumentPixelForPixel) {
  const std::string svg =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" "
      "viewBox=\"0 0 40 30\">\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      "<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\" fill=\"#ff0000\"/>\n"
      "<rect x=\"20\" y=\"0\" width=\"20\" height=\"10\" fill=\"#0000ff\"/>\n"
      "<rect x=\"10\" y=\"20\" width=\"5\" height=\"5\" fill=\"#21918c\"/>\n</svg>\n";
  const std::string input = temp("known.svg"), png = temp("known.png"), pdf = temp("known.pdf");
  write_file(input, svg);
  ASSERT_EQ(std::system(("'" + companion() + "' png <'" + input + "' >'" + png + "'").c_str()), 0);
  const Image image = decode_png(file_text(png));
  ASSERT_EQ(image.width, 40u);
  ASSERT_EQ(image.height, 30u);
  // The points sit at the corners of the shapes, where a shift by one pixel shows. The small
  // square covers x 10 to 14 and y 20 to 24, so (14, 24) is its last pixel while (15, 24) and (9,
  // 20) are already white.
  const struct {
    std::uint32_t x, y, rgb;
  } pixels[] = {{0, 0, 0xff0000},   {19, 9, 0xff0000},  {20, 0, 0x0000ff},  {39, 9, 0x0000ff},  {0, 10, 0xffffff},
                {39, 29, 0xffffff}, {10, 20, 0x21918c}, {14, 24, 0x21918c}, {15, 24, 0xffffff}, {9, 20, 0xffffff}};
  for (const auto& p : pixels) {
    EXPECT_EQ(image.rgb(p.x, p.y), p.rgb) << "pixel " << p.x << "," << p.y;
    EXPECT_EQ(image.alpha(p.x, p.y), 255) << "pixel " << p.x << "," << p.y;
  }
  // The page of a PDF is the document's size in points.
  ASSERT_EQ(std::system(("'" + companion() + "' pdf <'" + input + "' >'" + pdf + "'").c_str()), 0);
  // One pixel of the document is one point of the page, so 40 x 30 appears unchanged in the page's
  // box.
  EXPECT_NE(file_text(pdf).find("/MediaBox [ 0 0 40 30 ]"), std::string::npos);

  // What is not a document, or not asked for rightly, is one line and 1.
  const struct {
    // The text expected is only the beginning of the line. The first case stops where the details
    // of the parse error would follow, so the test does not hang on their wording.
    std::string arguments, input, err;
  } refusals[] = {
      {"png", "not svg", "skycov-render: not an SVG document: "},
      {"jpeg", svg, "skycov-render: usage: skycov-render png|pdf (an SVG document on standard input)\n"},
      {"", svg, "skycov-render: usage: skycov-render png|pdf (an SVG document on standard input)\n"},
      {"png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"10\"/>",
       "skycov-render: the SVG document has no width and height in pixels from 1 to 32767\n"},
  };
  for (const auto& r : refusals) {
    write_file(input, r.input);
    const std::string err = temp("render-err.txt");
    const int status = std::system(
        ("'" + companion() + "' " + r.arguments + " <'" + input + "' >'" + png + "' 2>'" + err + "'").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1) << r.arguments;
    const std::string said = file_text(err);
    EXPECT_EQ(said.substr(0, r.err.size()), r.err) << r.arguments;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The shell empties the output file before the companion starts, so the picture of an earlier
    // run cannot be what is read here: an empty file means that nothing was written.
    EXPECT_EQ(file_text(png), "") << r.arguments;
  }
}

// The program's PNG of a picture is the picture's SVG drawn at its size,
// pixel for pixel as rsvg-convert draws it; its PDF starts as a PDF does
// and is the same bytes run after run; the format follows the name.
TEST(Raster, PlotsAsPngAndPdfAreTheSvgDrawn) {
  // Three kinds of picture: curves over latitude, heat maps over height and inclination, and the
  // timeline of a constellation. Each goes through all the ways of asking for a format below.
  const std::vector<std::vector<std::string>> runs = {
      {"--height", "500", "--inclination", "51.6", "--latitudes", "-90:90:5"},
      {"--height", "300:1500:300", "--inclination", "0:180:30", "--latitudes", "42", "--elevations", "0,10"},
      {"--height", "550", "--inclination", "53", "--latitudes", "51.5", "--elevations", "0,10", "--station-longitude",
       "0", "--days", "1", "--walker", "4/2/1", "--plot-figure", "timeline"},
  };
  for (const std::vector<std::string>& run : runs) {
    std::vector<std::string> svg_run = run;
    svg_run.insert(svg_run.end(), {"--plot", "-"});
    const ProgramRun svg = run_with(svg_run);
    ASSERT_EQ(svg.status, 0) << svg.err;
    // The SVG's own size is the yardstick for the pixels of the PNG and for the page of the PDF.
    const auto [width, height] = svg_size(svg.out);

    const std::string png_path = temp("plot.png");
    std::vector<std::string> png_run = run;
    // With the picture going to a file, standard output is free for the table, and the test checks
    // that both arrive. With --plot - the picture is the output.
    png_run.insert(png_run.end(), {"--plot", png_path, "--format", "csv"});
    const ProgramRun png = run_with(png_run);
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.err, "");
    // A search from the back that may only match at position 0 asks whether the text starts with
    // this.
    EXPECT_EQ(png.out.rfind("height_km,", 0), 0u) << "the table beside the picture";
    const Image image = decode_png(file_text(png_path));
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.rgb(0, 0), 0xffffffu) << "the picture's white ground";
    const std::string reference = rsvg_convert_png(svg.out);
    if (!reference.empty()) {
      const Image drawn = decode_png(reference);
      ASSERT_EQ(drawn.width, image.width);
      ASSERT_EQ(drawn.height, image.height);
      // The unlike pixels are counted and checked once; an expectation for each pixel would bury a
      // real difference under thousands of messages.
      std::size_t differing = 0;
      for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
          differing += drawn.rgb(x, y) != image.rgb(x, y) || drawn.alpha(x, y) != image.alpha(x, y);
      EXPECT_EQ(differing, 0u) << "pixels unlike rsvg-convert's";
    }

    // PNG and PDF to standard output by --plot-format.
    std::vector<std::string> to_output = run;
    to_output.insert(to_output.end(), {"--plot", "-", "--plot-format", "png"});
    const ProgramRun png_out = run_with(to_output);
    EXPECT_EQ(png_out.status, 0) << png_out.err;
    EXPECT_EQ(png_out.out, file_text(png_path));
    // Relies on the format being the last argument, so only append to this list after the PDF
    // runs.
    to_output.back() = "pdf";
    // Two runs are compared because a PDF can carry things that change from run to run, such as a
    // creation time; the bytes must not depend on them.
    const ProgramRun pdf_first = run_with(to_output), pdf_second = run_with(to_output);
    ASSERT_EQ(pdf_first.status, 0) << pdf_first.err;
    EXPECT_EQ(pdf_first.out.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(pdf_first.out.substr(pdf_first.out.size() - 6), "%%EOF\n");
    EXPECT_EQ(pdf_first.out, pdf_second.out) << "two runs, two PDFs";
    EXPECT_NE(pdf_first.out.find("/MediaBox [ 0 0 " + std::to_string(width) + " " + std::to_string(height) + " ]"),
              std::string::npos);
    // The extension is in capitals on purpose: no --plot-format is given, so the PDF comes out
    // only if the name is matched without regard to case.
    const std::string pdf_path = temp("plot.PDF");
    std::vector<std::string> pdf_run = run;
    pdf_run.insert(pdf_run.end(), {"--plot", pdf_path});
    EXPECT_EQ(run_with(pdf_run).status, 0);
    EXPECT_EQ(file_text(pdf_path), pdf_first.out);
    // A name without an extension takes --plot-format's, an unknown
    // extension too.
    const std::string named = temp("plot-named.img");
    // The extension .img stands for no format, so --plot-format decides, and the file must equal
    // the one chosen by its .png name.
    std::vector<std::string> named_run = run;
    named_run.insert(named_run.end(), {"--plot", named, "--plot-format", "png"});
    EXPECT_EQ(run_with(named_run).status, 0);
    EXPECT_EQ(file_text(named), file_text(png_path));
    // The files are removed so that the next round cannot pass by reading the pictures of this
    // one.
    std::remove(named.c_str());
    std::remove(png_path.c_str());
    std::remove(pdf_path.c_str());
  }
}

// A copy of the program in a folder of its own, with `fake` as the companion
// beside it when not empty (a shell script).
std::string program_alone(const std::string& folder, const std::string& fake) {
  ::mkdir(folder.c_str(), 0777);
  // The program looks for its companion in its own folder first, as the message for the missing
  // case shows. A copy in a separate folder therefore gets whatever script is put beside it and
  // not the companion that was built.
  const std::string copy = folder + "/skycov";
  std::remove(copy.c_str());
  EXPECT_EQ(std::system(("cp '" + std::string(testing_support::program_path()) + "' '" + copy + "'").c_str()), 0);
  const std::string beside = folder + "/skycov-render";
  // The script of the case before would otherwise still be there, and the case without a companion
  // would find it.
  std::remove(beside.c_str());
  if (!fake.empty()) {
    write_file(beside, "#!/bin/sh\n" + fake + "\n");
    ::chmod(beside.c_str(), 0755);
  }
  return copy;
}

// Without the companion, or with one that fails, the run ends with the
// plot's status, one line on standard error, and no picture: an earlier
// file stays as it was.
TEST(Raster, CompanionMissingOrFailingEndsWithThePlotsStatus) {
  // These runs start the copy directly through the shell, so they cannot work where the program
  // needs an emulator in front of it.
  if (*testing_support::emulator_path() != '\0') GTEST_SKIP() << "the copy runs without the emulator";
  // The installed path is the second place searched, so a companion there would be used when the
  // one beside the copy is missing, and the first case could not occur.
  if (exists(SKYCOV_RENDER_INSTALLED)) GTEST_SKIP() << "a companion is installed at " << SKYCOV_RENDER_INSTALLED;
  const std::string folder = temp("alone");
  const std::string earlier = folder + "/map.png";
  const struct {
    // The body of a shell script that stands in for the companion. Some of them, like the plain
    // exit 3, end without reading the SVG sent to them; the run must then still report the
    // companion's status and not a failed write.
    std::string fake;
    std::string line;
  } cases[] = {
      {"", "skycov: --plot: skycov-render, which draws PNG and PDF, is not at '" + folder + "/skycov-render' or '" +
               SKYCOV_RENDER_INSTALLED + "'\n"},
      {"cat >/dev/null; echo 'skycov-render: out of paper' >&2; echo 'more' >&2; exit 1",
       "skycov: --plot: the picture could not be drawn: skycov-render: out of paper\n"},
      {"exit 3", "skycov: --plot: the picture could not be drawn: skycov-render failed with status 3\n"},
      {"cat >/dev/null", "skycov: --plot: the picture could not be drawn: skycov-render gave no picture\n"},
      {"kill -9 $$", "skycov: --plot: the picture could not be drawn: skycov-render ended by signal 9\n"},
      {"printf 'half a picture'; exit 1",
       "skycov: --plot: the picture could not be drawn: skycov-render failed with status 1\n"},
  };
  // What the cases pin down together: of several lines on the companion's standard error only the
  // first is passed on, a silent failure is told by its status or signal, success without output
  // is still a failure, and output before a failure is thrown away.
  for (const auto& c : cases) {
    const std::string binary = program_alone(folder, c.fake);
    // Written anew for each case, so that every failure is checked against an intact earlier
    // picture.
    write_file(earlier, "an earlier picture");
    const ProgramRun run =
        run_binary(binary, {"--height", "500", "--inclination", "51.6", "--plot", earlier, "--format", "csv"});
    EXPECT_EQ(run.status, 4) << c.fake;
    EXPECT_EQ(run.err, c.line) << c.fake;
    EXPECT_EQ(file_text(earlier), "an earlier picture") << c.fake;
    // Missing, it is known before the scan: no table either.
    if (c.fake.empty()) {
      // The missing companion is noticed before any work is done. In the other cases the companion
      // fails only once it has been given the picture, so the table is left unchecked there.
      EXPECT_EQ(run.out, "");
    }
    // The same failure with the picture on standard output: nothing may reach it, not even the
    // half picture of the last script.
    const ProgramRun to_output =
        run_binary(binary, {"--height", "500", "--inclination", "51.6", "--plot", "-", "--plot-format", "pdf"});
    EXPECT_EQ(to_output.status, 4) << c.fake;
    EXPECT_EQ(to_output.out, "") << c.fake;
    EXPECT_EQ(to_output.err, c.line) << c.fake;
  }
  // SVG needs no companion.
  const std::string binary = program_alone(folder, "");
  const ProgramRun svg = run_binary(binary, {"--height", "500", "--inclination", "51.6", "--plot", "-"});
  EXPECT_EQ(svg.status, 0) << svg.err;
  EXPECT_EQ(svg.out.rfind("<?xml", 0), 0u);
}

#else

// Built without librsvg: PNG and PDF are refused as a usage error, before
// anything is computed; SVG is drawn as ever.
TEST(Raster, WithoutLibrsvgPngAndPdfAreRefused) {
  const std::string refusal =
      "skycov: --plot: PNG and PDF need librsvg, which this skycov was built without (Debian: librsvg2-dev)\n"
      "Try 'skycov --help'.\n";
  const std::vector<std::vector<std::string>> plots = {
      {"--plot", temp("x.png")}, {"--plot", temp("x.pdf")}, {"--plot", "-", "--plot-format", "png"}};
  for (std::vector<std::string> arguments : plots) {
    // The orbit goes in front, so the plot options stay together at the end; the loop takes each
    // list by value to allow this.
    arguments.insert(arguments.begin(), {"--height", "500", "--inclination", "51.6"});
    const ProgramRun run = run_with(arguments);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err, refusal);
    EXPECT_EQ(run.out, "");
    // The refusal comes before any file is opened, so not even an empty picture may be left
    // behind.
    EXPECT_FALSE(exists(temp("x.png")) || exists(temp("x.pdf")));
  }
  EXPECT_EQ(run_with({"--height", "500", "--inclination", "51.6", "--plot", "-"}).status, 0);
}

#endif

// ---- --plot-from

// The lines of a CSV after its header, and the header.
struct CsvLines {
  // Keeps its CR LF as the records do, so that header and records joined again give the file byte
  // for byte.
  std::string header;
  std::vector<std::string> records;  // each with its CR LF
};

CsvLines csv_lines(const std::string& text) {
  CsvLines lines;
  for (std::size_t at = 0; at < text.size();) {
    // Every line must end in CR LF, the last one included; the 2 added takes those two characters
    // into the line. The first line fills the header and each later one is appended to the
    // records.
    const std::size_t end = text.find("\r\n", at) + 2;
    (lines.header.empty() ? lines.header : lines.records.emplace_back()) = text.substr(at, end - at);
    at = end;
  }
  return lines;
}

// The orbits' blocks of records, each orbit's records together, as they come.
std::vector<std::string> orbit_blocks(const CsvLines& lines) {
  std::vector<std::string> blocks;
  std::string orbit;
  for (const std::string& record : lines.records) {
    // An orbit is known by its first two fields, height and inclination, so the key is the text
    // before the second comma.
    const std::size_t second_comma = record.find(',', record.find(',') + 1);
    const std::string key = record.substr(0, second_comma);
    // Only the record just before is compared, so an orbit whose records are not together would
    // give two blocks. The program's own table keeps them together.
    if (blocks.empty() || key != orbit) blocks.emplace_back();
    orbit = key;
    blocks.back() += record;
  }
  return blocks;
}

// The picture drawn from the CSV of a run, of its shards joined in a
// shuffled order (as the parts of a cluster's run are joined) and of its
// orbits reversed, is the whole run's picture, byte for byte, in every
// format: for latitude curves, a sweep's curves and heat maps, of every kind
// of figure.
TEST(PlotFrom, PictureOfTheCsvIsTheWholeRunsByteForByte) {
  // An orbit's time-domain figures over 2 days at 4 station longitudes, and
  // a sweep's.
  const std::vector<std::string> orbit_timed = {
      "--height", "550",       "--inclination", "53", "--latitudes",  "0:90:10", "--elevations",
      "10,40",    "--revisit", "--days",        "2",  "--longitudes", "4"};
  // Five heights by five inclinations, 25 orbits, enough for a heat map and for the three shards.
  const std::vector<std::string> sweep_timed = {
      "--height", "400:1200:200", "--inclination", "40:100:15", "--latitudes",  "51.5,80", "--elevations",
      "10,30",    "--revisit",    "--days",        "2",         "--longitudes", "4"};
  const struct {
    const char* what;
    std::vector<std::string> run;
    // Given both to the run that draws directly and to the one that draws from the CSV, so the two
    // are asked for the same picture.
    std::vector<std::string> plot;  // the figure's options
  } sweeps[] = {
      {"a single orbit", {"--height", "500", "--inclination", "51.6", "--latitudes", "-90:90:5"}, {}},
      {"a single orbit's passes",
       {"--height", "800", "--inclination", "98", "--latitudes", "0,42,80", "--elevations", "0,40"},
       {"--plot-figure", "mean_pass_min"}},
      {"curves over heights", {"--height", "300:1500:100", "--inclination", "53", "--latitudes", "0,42"}, {}},
      {"curves over inclinations",
       {"--height", "700", "--inclination", "0:180:10", "--latitudes", "42,64", "--elevations", "0,10,30"},
       {"--plot-figure", "passes_per_day"}},
      {"a heat map",
       {"--height", "300:1500:200", "--inclination", "0:180:15", "--latitudes", "42", "--elevations", "0,10"},
       {}},
      {"a heat map of the longest pass, with none where no pass is",
       {"--height", "300:900:150", "--inclination", "0:90:15", "--latitudes", "60,80", "--elevations", "10"},
       {"--plot-figure", "longest_pass_min"}},
      {"a heat map from a table with pass figures",
       {"--height", "400,800", "--inclination", "30,60,90", "--latitudes", "42", "--passes"},
       {}},
      {"a heat map under one colour bar",
       {"--height", "300:1500:200", "--inclination", "0:180:15", "--latitudes", "42", "--elevations", "0,10"},
       {"--plot-scale", "shared"}},
      {"a single orbit with a station's latitude marked",
       {"--height", "500", "--inclination", "51.6", "--latitudes", "-90:90:5"},
       {"--plot-mark", "51.5"}},
      // The time-domain figures, from a table written with --revisit.
      {"a single orbit's longest gap against latitude", orbit_timed, {"--plot-figure", "max_gap_min"}},
      {"a single orbit's worst mean access, with none where no access is",
       orbit_timed,
       {"--plot-figure", "mean_access_min_worst"}},
      {"curves over inclinations of the worst coverage at chosen station longitudes",
       {"--height", "550", "--inclination", "40:100:10", "--latitudes", "51.5", "--elevations", "10,40", "--revisit",
        "--days", "2", "--station-longitude", "0,90"},
       {"--plot-figure", "coverage_percent_worst"}},
      {"a heat map of a constellation's longest gap, the best orbit the least",
       {"--height", "300:1500:300", "--inclination", "30:90:15", "--latitudes", "51.5", "--elevations", "10",
        "--revisit", "--days", "2", "--longitudes", "4", "--walker", "2/2/1"},
       {"--plot-figure", "max_gap_min"}},
      {"a heat map of the worst mean access, with none where no access is",
       sweep_timed,
       {"--plot-figure", "mean_access_min_worst"}},
      {"a heat map of the mean response under one colour bar",
       sweep_timed,
       {"--plot-figure", "mean_response_min", "--plot-scale", "shared"}},
      {"a heat map from a table with the time-domain figures and without the pass figures", sweep_timed, {}},
  };
  for (const auto& s : sweeps) {
    SCOPED_TRACE(s.what);
    std::vector<std::string> table = s.run;
    // Any option of the figure adds the pass columns to the table, needed or not. That leaves the
    // cases without options to cover tables that lack them, among them the last, which has the
    // time-domain figures alone.
    const bool passes = !s.plot.empty() || std::find(s.run.begin(), s.run.end(), "--passes") != s.run.end();
    if (passes && std::find(table.begin(), table.end(), "--passes") == table.end()) table.push_back("--passes");
    table.insert(table.end(), {"--format", "csv"});
    const ProgramRun whole = run_with(table);
    ASSERT_EQ(whole.status, 0) << whole.err;

    // Built from the bare run and not from the table's arguments: the picture must come out the
    // same whether or not the table was asked for --passes.
    std::vector<std::string> picture_run = s.run;
    picture_run.insert(picture_run.end(), s.plot.begin(), s.plot.end());
    picture_run.insert(picture_run.end(), {"--plot", "-"});
    const ProgramRun picture = run_with(picture_run);
    ASSERT_EQ(picture.status, 0) << picture.err;

    // The whole CSV, its orbits reversed, and its shards joined 3, 1, 2.
    const CsvLines lines = csv_lines(whole.out);
    std::vector<std::string> blocks = orbit_blocks(lines);
    // Whole orbits change places while the records within each keep their order, which the reader
    // requires.
    std::reverse(blocks.begin(), blocks.end());
    std::string reversed = lines.header;
    for (const std::string& b : blocks) reversed += b;
    std::vector<std::string> files = {whole.out, reversed};
    // Three shards need at least three orbits to have one each; the single-orbit cases stop at the
    // first two files.
    if (blocks.size() >= 3) {
      std::string joined = lines.header;
      for (const char* k : {"3/3", "1/3", "2/3"}) {
        std::vector<std::string> shard = table;
        shard.insert(shard.end(), {"--shard", k});
        const ProgramRun part = run_with(shard);
        ASSERT_EQ(part.status, 0) << part.err;
        // Each shard writes the header again, so it is cut off before the records are joined.
        joined += part.out.substr(lines.header.size());
      }
      // Shows that the joining really changed the order; were the text the same as the whole
      // table, the case would prove nothing new.
      EXPECT_NE(joined, whole.out);
      files.push_back(joined);
    }
    for (const std::string& text : files) {
      const std::string csv = temp("sweep.csv"), svg = temp("from.svg");
      write_file(csv, text);
      std::vector<std::string> from = {"--plot-from", csv};
      from.insert(from.end(), s.plot.begin(), s.plot.end());
      // Copied before --plot - is added to the original below, so each command has one --plot.
      std::vector<std::string> to_file = from;
      to_file.insert(to_file.end(), {"--plot", svg});
      const ProgramRun drawn = run_with(to_file);
      EXPECT_EQ(drawn.status, 0) << drawn.err;
      EXPECT_EQ(drawn.out, "");
      EXPECT_EQ(drawn.err, "");
      // Compared as a plain truth and not with EXPECT_EQ, which would print both pictures in full
      // on a failure.
      EXPECT_TRUE(file_text(svg) == picture.out) << "the picture from the CSV is not the whole run's";
      from.insert(from.end(), {"--plot", "-"});
      EXPECT_TRUE(run_with(from).out == picture.out);
#ifdef SKYCOV_RENDER_BUILT
      // Holds --plot - already, so only the format is added; the same goes for the whole run's
      // arguments.
      std::vector<std::string> png = from;
      png.insert(png.end(), {"--plot-format", "png"});
      std::vector<std::string> whole_png = picture_run;
      whole_png.insert(whole_png.end(), {"--plot-format", "png"});
      EXPECT_TRUE(run_with(png).out == run_with(whole_png).out) << "PNG";
#endif
      std::remove(svg.c_str());
    }
  }
}

// What is not one whole survey of the program's CSV is refused with status
// 65 and one line; a file that cannot be read with 66; no picture is written.
TEST(PlotFrom, RefusesWhatIsNotOneSurveyOfTheProgramsCsv) {
  const ProgramRun whole = run_with({"--height", "500,600", "--inclination", "10,20", "--latitudes", "42",
                                     "--elevations", "0,10", "--format", "csv"});
  ASSERT_EQ(whole.status, 0);
  const CsvLines lines = csv_lines(whole.out);
  ASSERT_EQ(lines.records.size(), 8u);
  auto joined = [&](std::vector<std::string> records) {
    std::string text = lines.header;
    for (const std::string& r : records) text += r;
    return text;
  };
  // Changes the first occurrence only, and works on a copy. The text looked for must be there: a
  // search that finds nothing makes replace throw, so a change in the table's columns shows up
  // here at once.
  auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::vector<std::string>& r = lines.records;
  const std::string csv = temp("bad.csv");
  const std::string name = "'" + csv + "'";
  const struct {
    const char* what;
    std::string text;
    std::string reason;  // after "skycov: --plot-from: 'FILE' "
  } cases[] = {
      {"an empty file", "", "is not skycov's CSV: its first line is not the header of skycov's CSV"},
      {"JSON", "{\"heights_km\":[500]}\n", "is not skycov's CSV: its first line is not the header of skycov's CSV"},
      {"line feeds alone", replaced(whole.out, "\r\n", "\n"),
       "is not skycov's CSV: its first line is not the header of skycov's CSV"},
      {"another column", replaced(whole.out, "slant_range_km", "range_km"),
       "is not skycov's CSV: its first line is not the header of skycov's CSV"},
      {"the header alone", lines.header, "holds the header and no records"},
      {"an orbit missing", joined({r[0], r[1], r[2], r[3], r[4], r[5]}),
       "misses 1 of 4 orbits, the first height 600 inclination 20"},
      {"the first orbit missing", joined({r[2], r[3], r[4], r[5], r[6], r[7]}),
       "misses 1 of 4 orbits, the first height 500 inclination 10"},
      {"an orbit twice", joined({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[2], r[3]}),
       "has the orbit of height 500 inclination 20 twice, from line 4 and from line 10"},
      {"a number not as written", replaced(whole.out, "\r\n500,", "\r\n500.0,"),
       "line 2 height_km '500.0' is not a number as skycov writes it"},
      {"a quoted field", replaced(whole.out, "\r\n500,", "\r\n\"500\","),
       "line 2 height_km '\"500\"' is not a number as skycov writes it"},
      {"a number with a space",
       joined({r[0], replaced(r[1], ",42,10,", ",42, 10,"), r[2], r[3], r[4], r[5], r[6], r[7]}),
       "line 3 elevation_deg ' 10' is not a number as skycov writes it"},
      {"an empty figure",
       joined({r[0],
               replaced(r[1], r[1].substr(0, r[1].rfind(',')),
                        r[1].substr(0, r[1].rfind(',')).substr(0, r[1].substr(0, r[1].rfind(',')).rfind(',') + 1)),
               r[2], r[3], r[4], r[5], r[6], r[7]}),
       "line 3 minutes_per_day '' is not a number as skycov writes it"},
      {"a field too few", joined({r[0].substr(0, r[0].rfind(',')) + "\r\n", r[1], r[2], r[3], r[4], r[5], r[6], r[7]}),
       "line 2 has 6 fields, not the 7 of the header"},
      {"a field too many",
       joined({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7].substr(0, r[7].size() - 2) + ",1\r\n"}),
       "line 9 has more than 7 fields"},
      {"no CR LF at the end", whole.out.substr(0, whole.out.size() - 2),
       "line 9 does not end with CR LF, as every line of skycov's CSV does"},
      {"another step", joined({r[0], r[1], r[2], r[3], replaced(r[4], ",0.1,", ",1,"), r[5], r[6], r[7]}),
       "line 6 step_deg 1 is not the 0.1 of the first record"},
      {"another elevation", joined({r[0], r[1], r[2], r[3], r[4], replaced(r[5], ",42,10,", ",42,20,"), r[6], r[7]}),
       "line 7 latitude 42 elevation 20 is not the first orbit's record 2, latitude 42 elevation 10"},
      {"an orbit cut short", joined({r[0], r[1], r[2], r[4], r[5], r[6], r[7]}),
       "line 5 ends the orbit of height 500 inclination 20 after 1 of its 2 records"},
      {"the last orbit cut short", joined({r[0], r[1], r[2], r[3], r[4], r[5], r[6]}),
       "line 9 ends the orbit of height 600 inclination 20 after 1 of its 2 records"},
      {"a height out of bounds", replaced(whole.out, "\r\n500,", "\r\n0,"), "line 2 height_km 0 is not above 0"},
      {"a latitude out of bounds", replaced(whole.out, ",42,0,", ",91,0,"), "line 2 latitude_deg 91 is above 90"},
      {"infinity", replaced(whole.out, "\r\n500,", "\r\ninf,"),
       "line 2 height_km 'inf' is not a number as skycov writes it"},
  };
  // Every case asks for the full message, including the line and the field, because that is what
  // leads a user to the bad record in a long file.
  for (const auto& c : cases) {
    const std::string plot = temp("refused.svg");
    write_file(csv, c.text);
    const ProgramRun run = run_with({"--plot-from", csv, "--plot", plot});
    EXPECT_EQ(run.status, 65) << c.what;
    EXPECT_EQ(run.err, "skycov: --plot-from: " + name + " " + c.reason + "\n") << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    // The name is used only for refused runs, so its absence means that the picture was not even
    // begun. Nothing else in these tests may write to it.
    EXPECT_FALSE(exists(plot)) << c.what;
    // A refused file's picture does not go to standard output either.
    EXPECT_EQ(run_with({"--plot-from", csv, "--plot", "-"}).out, "") << c.what;
  }
  // A figure that the file does not have.
  write_file(csv, whole.out);
  const struct {
    const char* figure;
    const char* reason;
  } absent_figures[] = {
      {"passes_per_day", " has no passes_per_day column (written without --passes), which --plot-figure asks for"},
      {"max_gap_min_worst",
       " has no max_gap_min_worst column (written without --revisit), which --plot-figure asks for"},
  };
  // Each reason names the option that would have written the missing column, --passes or
  // --revisit.
  for (const auto& f : absent_figures) {
    const ProgramRun no_figure = run_with({"--plot-from", csv, "--plot", "-", "--plot-figure", f.figure});
    EXPECT_EQ(no_figure.status, 65) << f.figure;
    EXPECT_EQ(no_figure.err, "skycov: --plot-from: " + name + f.reason + "\n");
    EXPECT_EQ(no_figure.out, "") << f.figure;
  }
  // A table with the time-domain figures is read as strictly: every field
  // as written, only a mean access (none where there is no access) empty.
  const ProgramRun timed = run_with({"--height", "500", "--inclination", "40", "--latitudes", "42,80", "--elevations",
                                     "10", "--revisit", "--days", "1", "--longitudes", "2", "--format", "csv"});
  ASSERT_EQ(timed.status, 0);
  const CsvLines timed_lines = csv_lines(timed.out);
  // One record for each latitude. At 500 km and elevation 10 the satellite is seen about 14
  // degrees from its ground point, so a 40 degree orbit reaches latitude 54: the record of
  // latitude 80 is the one without any access.
  ASSERT_EQ(timed_lines.records.size(), 2u);
  // The records with field k (of 23) of record `at` replaced.
  auto with_field = [&](std::size_t at, std::size_t k, const std::string& field) {
    std::string text = timed_lines.header;
    for (std::size_t i = 0; i < timed_lines.records.size(); ++i) {
      std::string record = timed_lines.records[i];
      if (i == at) {
        std::size_t start = 0;
        for (std::size_t n = 0; n < k; ++n) start = record.find(',', start) + 1;
        // Stopping at CR as well as at a comma lets the last field be replaced without losing its
        // line end.
        const std::size_t end = record.find_first_of(",\r", start);
        record.replace(start, end - start, field);
      }
      text += record;
    }
    return text;
  };
  const struct {
    const char* what;
    std::string text;
    std::string reason;
  } timed_cases[] = {
      {"an empty coverage", with_field(0, 6, ""), "line 2 coverage_percent '' is not a number as skycov writes it"},
      {"an empty worst gap", with_field(1, 17, ""), "line 3 max_gap_min_worst '' is not a number as skycov writes it"},
      {"a worst gap not as written", with_field(1, 17, "1440.0"),
       "line 3 max_gap_min_worst '1440.0' is not a number as skycov writes it"},
      {"a mean access not a number", with_field(1, 13, "nan"),
       "line 3 mean_access_min 'nan' is not a number as skycov writes it"},
      {"a worst mean access not a number", with_field(0, 21, "x"),
       "line 2 mean_access_min_worst 'x' is not a number as skycov writes it"},
      {"a field too few",
       timed_lines.header + timed_lines.records[0].substr(0, timed_lines.records[0].rfind(',')) + "\r\n" +
           timed_lines.records[1],
       "line 2 has 22 fields, not the 23 of the header"},
      {"a time-domain column renamed", replaced(timed.out, "max_gap_min_worst", "max_gap_worst"),
       "is not skycov's CSV: its first line is not the header of skycov's CSV"},
      {"the worst columns left out", replaced(timed.out, ",coverage_percent_worst", ""),
       "is not skycov's CSV: its first line is not the header of skycov's CSV"},
  };
  for (const auto& c : timed_cases) {
    write_file(csv, c.text);
    // The figure asked for is in the table, so a refusal must come from the damaged field, which
    // in none of the cases belongs to that figure's own column.
    const ProgramRun run = run_with({"--plot-from", csv, "--plot", "-", "--plot-figure", "max_gap_min"});
    EXPECT_EQ(run.status, 65) << c.what;
    EXPECT_EQ(run.err, "skycov: --plot-from: " + name + " " + c.reason + "\n") << c.what;
    EXPECT_EQ(run.out, "") << c.what;
  }
  // Without the pass figures, a table with the time-domain figures has no
  // pass figure to draw.
  write_file(csv, timed.out);
  const ProgramRun no_passes = run_with({"--plot-from", csv, "--plot", "-", "--plot-figure", "mean_pass_min"});
  EXPECT_EQ(no_passes.status, 65);
  EXPECT_EQ(no_passes.err,
            "skycov: --plot-from: " + name +
                " has no mean_pass_min column (written without --passes), which --plot-figure asks for\n");
  EXPECT_EQ(no_passes.out, "");
  // More panels than a picture holds.
  const ProgramRun many = run_with({"--height", "500,600", "--inclination", "10,20", "--latitudes", "0:36:1",
                                    "--elevations", "0", "--format", "csv"});
  write_file(csv, many.out);
  const ProgramRun refused = run_with({"--plot-from", csv, "--plot", "-"});
  EXPECT_EQ(refused.status, 65);
  EXPECT_EQ(refused.err,
            "skycov: --plot: a heat map of 37 latitudes x 1 elevations has 37 panels, more than the 36 "
            "that fit; give fewer latitudes or elevations (" +
                name + ")\n");
  // Files that cannot be read.
  const std::string missing = temp("no-such.csv");
  const ProgramRun absent = run_with({"--plot-from", missing, "--plot", "-"});
  EXPECT_EQ(absent.status, 66);
  EXPECT_EQ(absent.err, "skycov: --plot-from: '" + missing + "' could not be read: No such file or directory\n");
  // A folder is there and yet cannot be read as a file; it has to be told apart from an absent
  // file, with the same status but the system's own reason.
  const ProgramRun folder = run_with({"--plot-from", ::testing::TempDir(), "--plot", "-"});
  EXPECT_EQ(folder.status, 66);
  EXPECT_NE(folder.err.find("could not be read: Is a directory\n"), std::string::npos) << folder.err;
  std::remove(csv.c_str());
}

// Standard input as the file, and a picture that cannot be written.
TEST(PlotFrom, StandardInputAndAPlotThatCannotBeWritten) {
  const ProgramRun whole = run_with({"--height", "500", "--inclination", "53", "--format", "csv"});
  const ProgramRun picture = run_with({"--height", "500", "--inclination", "53", "--plot", "-"});
  ProgramOptions options;
  options.arguments = {"--plot-from", "-", "--plot", "-"};
  // The table goes in through standard input and the picture comes out on standard output, so the
  // two can be joined in a pipe without any file.
  const ProgramRun from_input = testing_support::run_program(whole.out, options);
  EXPECT_EQ(from_input.status, 0) << from_input.err;
  EXPECT_TRUE(from_input.out == picture.out);
  // The folder in the path does not exist, so the CSV is read in full and only the writing fails.
  // The status is 4, that of a failed plot, and not 65 or 66, which speak of the input.
  options.arguments = {"--plot-from", "-", "--plot", temp("no-folder/x.svg")};
  const ProgramRun unwritable = testing_support::run_program(whole.out, options);
  EXPECT_EQ(unwritable.status, 4);
  EXPECT_EQ(unwritable.err,
            "skycov: the plot could not be written to '" + temp("no-folder/x.svg") + "': No such file or directory\n");
}

}  // namespace
