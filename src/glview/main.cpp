// quillspark-glview: the OpenGL presenter of the desktop program. The window starts it with a
// window id and ends it by closing the socket; it is not meant to be run by hand.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "glview/GlViewProtocol.h"
#include "glview/GlxPresenter.h"

namespace {

using qs::glview::Kind;
using qs::glview::Reply;
using qs::glview::Request;

bool Send(Kind kind, const std::string& text = {}) {
  Reply reply;
  reply.kind = kind;
  std::snprintf(reply.text, sizeof reply.text, "%s", text.c_str());
  return send(qs::glview::kSocketFd, &reply, sizeof reply, MSG_NOSIGNAL) ==
         static_cast<ssize_t>(sizeof reply);
}

// The shared memory, mapped again whenever the window has grown it.
class SharedMemory {
 public:
  ~SharedMemory() { Unmap(); }
  uint8_t* Map(uint64_t size) {
    if (size == size_) return data_;
    Unmap();
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, qs::glview::kMemoryFd, 0);
    if (data == MAP_FAILED) return nullptr;
    data_ = static_cast<uint8_t*>(data);
    size_ = size;
    return data_;
  }

 private:
  void Unmap() {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

// A request whose picture (and, for a grab, the surface after it) lies inside the memory.
bool Fits(const Request& request) {
  const auto dimension = [](int32_t v) { return v >= 0 && v <= 16384; };
  if (!dimension(request.picture_width) || !dimension(request.picture_height) ||
      !dimension(request.surface_width) || !dimension(request.surface_height)) {
    return false;
  }
  uint64_t needed = uint64_t{4} * request.picture_width * request.picture_height;
  if (request.kind == Kind::kGrab) {
    needed += uint64_t{4} * request.surface_width * request.surface_height;
  }
  return request.memory_size > 0 && needed <= request.memory_size;
}

int Usage() {
  std::fprintf(stderr,
               "quillspark-glview: the OpenGL presenter of quillspark, started by it.\n"
               "usage: quillspark-glview --window ID [--vsync]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long window = 0;
  bool vsync = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc) {
      window = std::strtoul(argv[++i], nullptr, 0);
    } else if (std::strcmp(argv[i], "--vsync") == 0) {
      vsync = true;
    } else {
      return Usage();
    }
  }
  if (window == 0) return Usage();
  // Nothing of the program that started it stays open here but the socket and the memory.
  if (close_range(qs::glview::kMemoryFd + 1, ~0U, 0) != 0) {
    for (int fd = qs::glview::kMemoryFd + 1; fd < 1024; ++fd) close(fd);
  }
  // Ends with the program that started it, however that ends.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  signal(SIGPIPE, SIG_IGN);

  qs::glview::GlxPresenter presenter;
  std::string error;
  if (!presenter.Open(window, vsync, error)) {
    Send(Kind::kFailed, error);
    return 1;
  }
  if (!Send(Kind::kReady)) return 1;
  SharedMemory memory;
  Request request;
  for (;;) {
    const ssize_t got = recv(qs::glview::kSocketFd, &request, sizeof request, 0);
    if (got == 0) return 0;  // the window closed the socket: OpenGL was switched off
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof request) || !Fits(request)) return 1;
    uint8_t* data = memory.Map(request.memory_size);
    if (data == nullptr) return 1;
    presenter.Serve(request, data);
    if (!Send(Kind::kDone)) return 1;
  }
}
