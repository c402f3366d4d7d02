// Sequential output of the generator: records are collected in a large buffer and
// written in a few big writes; header records are written afterwards through
// RecordFile::write.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "data/record.h"
#include "data/recordfile.h"
#include "data/sysio.h"

namespace korva::mkdata {

class SequentialFile {
 public:
  SequentialFile(std::string dir, std::string name, std::size_t length)
      : path_(std::move(dir) + name), name_(std::move(name)), length_(length) {
    fd_ = sysio::createFresh(path_, O_WRONLY, 0644);
    if (fd_ < 0) fail("cannot create");
    buffer_.reserve(kBufferSize);
  }
  ~SequentialFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;

  // Appends one record; returns its record number.
  long append(const Record& record) {
    if (record.size() != length_)
      throw IoError(kErrInternal, name_ + ": record of " + std::to_string(record.size()) +
                                      " bytes, expected " + std::to_string(length_));
    buffer_.insert(buffer_.end(), record.data(), record.data() + length_);
    if (buffer_.size() >= kBufferSize) flush();
    return ++records_;
  }
  long records() const { return records_; }
  const std::string& path() const { return path_; }

  void finish() {
    flush();
    if (::close(fd_) != 0) {
      // Cleared before fail throws, so that the destructor does not close the same descriptor
      // again.
      fd_ = -1;
      fail("cannot close");
    }
    fd_ = -1;
  }

 private:
  static constexpr std::size_t kBufferSize = 8u << 20;

  void flush() {
    const std::uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
      // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
      // interrupted call is simply repeated.
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("cannot write");
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }
  [[noreturn]] void fail(const char* what) {
    // Saved first, because building the message could change errno.
    const int err = errno;
    throw IoError(errorCodeFromErrno(err, false),
                  std::string(what) + " " + path_ + ": " + std::strerror(err));
  }

  std::string path_;
  std::string name_;
  std::size_t length_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  long records_ = 0;
};

inline void writeHeader(const std::string& dir, const std::string& name, std::size_t length,
                        const Record& header) {
  RecordFile file(dir + name, name, length, Access::ReadWrite);
  file.write(1, header);
}

inline void clear(Record& r, std::uint8_t fill = 0) {
  std::fill(r.bytes().begin(), r.bytes().end(), fill);
}

}  // namespace korva::mkdata
