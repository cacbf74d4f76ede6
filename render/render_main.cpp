// skycov-render: an SVG document on standard input, the same picture as PNG
// or PDF on standard output.
//
//     skycov-render png|pdf
//
// PNG: at the document's own size in pixels (its width and height), one
// pixel per SVG pixel, 8 bits a channel (as cairo writes it: RGB where every
// pixel is opaque, else RGBA). PDF: one page of that size in points
// (1 SVG pixel is 1 point), its text and shapes as vectors; the document's
// creation date is a fixed one, so that the same SVG gives the same bytes.
// On success the status is 0 and standard error stays empty; otherwise the
// status is 1, nothing is written on standard output, and standard error
// holds one line that says why. skycov runs this program for --plot FILE.png
// and FILE.pdf; it links librsvg and cairo, which skycov itself does not.
#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The PDF's creation date: fixed, so that a picture's bytes depend on the
// SVG alone.
constexpr const char* pdf_date = "2000-01-01T00:00:00Z";

// One line on standard error, whatever line breaks the libraries' messages
// hold (each a space; those at the end left out).
int fail(std::string why) {
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ')) why.pop_back();
  for (char& c : why)
    if (c == '\n' || c == '\r') c = ' ';
  const std::string line = "skycov-render: " + why + "\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return 1;
  return 1;
}

bool read_all(int fd, std::string& into) {
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    into.append(block, static_cast<std::size_t>(got));
  }
}

// Cairo's stream writer: the bytes gathered, written only once all are there.
cairo_status_t gather(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Draws the document over the whole of `cr`'s target, width by height.
bool draw(RsvgHandle* svg, cairo_t* cr, double width, double height, std::string& why) {
  const RsvgRectangle viewport{0.0, 0.0, width, height};
  GError* error = nullptr;
  if (!rsvg_handle_render_document(svg, cr, &viewport, &error)) {
    why = std::string("the SVG could not be drawn: ") + (error != nullptr ? error->message : "no reason given");
    if (error != nullptr) g_error_free(error);
    return false;
  }
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    why = std::string("cairo: ") + cairo_status_to_string(cairo_status(cr));
    return false;
  }
  return true;
}

bool render(RsvgHandle* svg, bool png, double width, double height, std::string& bytes, std::string& why) {
  cairo_surface_t* surface = nullptr;
  if (png) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  } else {
    surface = cairo_pdf_surface_create_for_stream(gather, &bytes, width, height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, pdf_date);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_MOD_DATE, pdf_date);
  }
  cairo_t* cr = cairo_create(surface);
  bool drawn = draw(svg, cr, width, height, why);
  cairo_destroy(cr);
  if (drawn && png) {
    const cairo_status_t written = cairo_surface_write_to_png_stream(surface, gather, &bytes);
    if (written != CAIRO_STATUS_SUCCESS) {
      why = std::string("cairo: ") + cairo_status_to_string(written);
      drawn = false;
    }
  }
  cairo_surface_finish(surface);
  if (drawn && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    why = std::string("cairo: ") + cairo_status_to_string(cairo_surface_status(surface));
    drawn = false;
  }
  cairo_surface_destroy(surface);
  return drawn;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2 || (std::strcmp(argv[1], "png") != 0 && std::strcmp(argv[1], "pdf") != 0))
    return fail("usage: skycov-render png|pdf (an SVG document on standard input)");
  const bool png = std::strcmp(argv[1], "png") == 0;
  std::string document;
  if (!read_all(STDIN_FILENO, document)) return fail(std::string("standard input: ") + std::strerror(errno));
  GError* error = nullptr;
  RsvgHandle* svg =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(document.data()), document.size(), &error);
  if (svg == nullptr) {
    const std::string why = std::string("not an SVG document: ") + (error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
    return fail(why);
  }
  double width = 0.0;
  double height = 0.0;
  // The document's own size: skycov's pictures give it in pixels.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(svg, &width, &height) || !(width >= 1.0 && height >= 1.0) ||
      width > 32767.0 || height > 32767.0) {
    g_object_unref(svg);
    return fail("the SVG document has no width and height in pixels from 1 to 32767");
  }
  width = std::ceil(width);
  height = std::ceil(height);
  std::string bytes;
  std::string why;
  const bool rendered = render(svg, png, width, height, bytes, why);
  g_object_unref(svg);
  if (!rendered) return fail(why);
  if (!write_all(STDOUT_FILENO, bytes)) return fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}
