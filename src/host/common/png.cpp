// libpng works in memory here: a file is read whole before decoding and
// written whole after encoding, so a system error is the one the read or
// write itself reported, and libpng's own messages come back as text
// instead of going to stderr.
#include "host/common/png.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/common/part_file.h"

namespace {

// The state libpng's callbacks share with their caller. Encoding appends the finished file to
// `bytes`; decoding starts with the whole file there and moves `read_at` through it. The same
// object serves as libpng's error pointer and its I/O pointer.
struct Call {
  std::string error;
  std::vector<uint8_t> bytes;
  size_t read_at = 0;
};

// libpng requires that an error handler not return, so this one jumps to the setjmp in Encode or
// Decode, which cleans up. The message is copied first, as its storage may not outlast the jump.
void OnError(png_structp png, png_const_charp message) {
  static_cast<Call*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

// Warnings concern nothing a user of these files could act on.
void OnWarning(png_structp, png_const_charp) {}

void Append(png_structp png, png_bytep data, png_size_t length) {
  std::vector<uint8_t>& out = static_cast<Call*>(png_get_io_ptr(png))->bytes;
  out.insert(out.end(), data, data + length);
}

// Passed although it does nothing: given a null flush function, libpng falls back to its own,
// which treats the I/O pointer as a FILE.
void Flush(png_structp) {}

void Take(png_structp png, png_bytep data, png_size_t length) {
  Call& call = *static_cast<Call*>(png_get_io_ptr(png));
  // Compared by subtraction, which cannot wrap because `read_at` never passes the size. With 100
  // bytes, `read_at` at 96 and a request for 8, 4 < 8 ends the decode before the copy.
  if (call.bytes.size() - call.read_at < length) png_error(png, "the file ends too early");
  std::memcpy(data, call.bytes.data() + call.read_at, length);
  call.read_at += length;
}

// libpng's errors arrive by longjmp: between setjmp and the end of these two
// functions nothing is built that would need unwinding.
bool Encode(const PngPicture& p, Call& call) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &call, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    call.error = "out of memory";
    return false;
  }
  // Reached a second time, with a nonzero value, when OnError jumps. `png` and `info` are not
  // changed after this point, so they can still be destroyed here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &call, Append, Flush);
  if (p.fast) {
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
  }
  png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  // The bound protects the local array only. With 300 colours, 256 are copied and png_set_PLTE
  // then refuses the count through OnError.
  for (int i = 0; i < p.colours && i < 256; ++i)
    colours[i] = {p.palette[i][0], p.palette[i][1], p.palette[i][2]};
  png_set_PLTE(png, info, colours, p.colours);
  png_write_info(png, info);
  for (int y = 0; y < p.height; ++y) png_write_row(png, p.pixels + size_t(y) * p.width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool Decode(Call& call, PngImage& image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &call, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    call.error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &call, Take);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) png_error(png, "not an indexed PNG");
  // Must come before png_read_update_info. A 4-bit byte 0x12 becomes the two bytes 1 and 2, so a
  // row fills exactly `width` bytes of `pixels`.
  png_set_packing(png);
  png_read_update_info(png, info);
  image.width = int(png_get_image_width(png, info));
  image.height = int(png_get_image_height(png, info));
  png_colorp colours = nullptr;
  int count = 0;
  // The palette belongs to libpng's structures, so it is copied out before they are destroyed.
  png_get_PLTE(png, info, &colours, &count);
  image.palette.resize(count);
  for (int i = 0; i < count; ++i)
    image.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
  image.pixels.resize(size_t(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    png_read_row(png, image.pixels.data() + size_t(y) * image.width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// A write may take only part of the bytes, so the loop goes on from `done`; EINTR just tries
// again.
std::string WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  PartFile f;
  if (std::string error = PartCreate(f, path); !error.empty()) return error;
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno != EINTR) {
      int error = errno;  // taken before PartDiscard can change it
      PartDiscard(f);
      return std::strerror(error);
    }
  }
  // Closes the file too, and removes the temporary one if that or the placing fails.
  return PartPlace(f);
}

std::string ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  int error = 0;
  uint8_t block[65536];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n > 0) {
      bytes.insert(bytes.end(), block, block + n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Kept now because close may change errno.
      error = errno;
      break;
    }
  }
  close(fd);
  return error ? std::strerror(error) : "";
}

}  // namespace

std::string PngWrite(const std::string& path, const PngPicture& picture) {
  Call call;
  // Encoding finishes before any file is created, so a picture libpng refuses leaves the target
  // untouched.
  if (!Encode(picture, call)) return call.error;
  return WriteWhole(path, call.bytes);
}

// Decode fills `image` as it goes, so after a failure it may hold a size and some rows; use it
// only when "" is returned.
std::string PngRead(const std::string& path, PngImage& image) {
  Call call;
  std::string error = ReadWhole(path, call.bytes);
  if (!error.empty()) return error;
  if (!Decode(call, image)) return call.error;
  return "";
}
