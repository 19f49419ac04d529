// morix_xlog_app: a small plain-Xlib client that end-to-end tests drive on a private X server.
// It shows one top-level window, logs the input it receives one line per event (flushed at
// once, so a test can poll the file), can own the CLIPBOARD and can hold passive key grabs on
// the root window.
//
// Log lines:
//   ready window=0xHEX pid=PID               (last line of the setup)
//   key press|release KEYSYM keycode=N state=0xHEX time=T sym=SYM text=TEXT
//                                            (KEYSYM is the key's unshifted symbol; the
//                                             modifiers are in state; SYM is the symbol the
//                                             press makes, TEXT its character in UTF-8, to
//                                             the end of the line, empty when it makes none)
//   button press|release B x=X y=Y root=RX,RY state=0xHEX time=T
//   motion x=X y=Y root=RX,RY
//   focus in|out normal|grab|ungrab|while-grabbed [pointer]
//                                            ("pointer": only because the pointer is in the
//                                             window while the focus is PointerRoot)
//   clipboard owned | clipboard not owned | clipboard lost | clipboard request TARGET
//   grabbed KEYS | grab failed KEYS
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/x11/keysym_text.h"

namespace {

FILE *g_log = stdout;

__attribute__((format(printf, 1, 2))) void log_line(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(g_log, format, args);
  va_end(args);
  std::fputc('\n', g_log);
  std::fflush(g_log);
}

// The last X error, so that a request's failure can be checked after XSync instead of ending
// the program the way Xlib's default handler does.
int g_x_error = 0;

int on_x_error(Display *, XErrorEvent *error) {
  g_x_error = error->error_code;
  return 0;
}

// The server went away: nothing left to log.
int on_x_io_error(Display *) {
  std::fflush(g_log);
  _exit(1);
}

struct Options {
  std::string display;
  std::string title = "xlog";
  std::string geometry = "400x300+100+100";
  std::string log;
  std::optional<std::string> clipboard;
  std::vector<std::string> grabs;
  bool focus = true;
  bool pid = true;  // sets _NET_WM_PID (without it, only the server knows which program it is)
};

void usage(FILE *to) {
  std::fprintf(to,
               "usage: morix_xlog_app [--display NAME] [--title TEXT] [--geometry WxH+X+Y]\n"
               "                      [--log FILE] [--clipboard TEXT | --clipboard-file FILE]\n"
               "                      [--grab KEYS]... [--no-focus] [--no-pid]\n");
}

// Returns false (after a message) when the command line is unusable.
bool parse_options(int argc, char **argv, Options &options) {
  enum {
    kDisplay = 1,
    kTitle,
    kGeometry,
    kLog,
    kClipboard,
    kClipboardFile,
    kGrab,
    kNoFocus,
    kNoPid
  };
  static const option longopts[] = {
      {"display", required_argument, nullptr, kDisplay},
      {"title", required_argument, nullptr, kTitle},
      {"geometry", required_argument, nullptr, kGeometry},
      {"log", required_argument, nullptr, kLog},
      {"clipboard", required_argument, nullptr, kClipboard},
      {"clipboard-file", required_argument, nullptr, kClipboardFile},
      {"grab", required_argument, nullptr, kGrab},
      {"no-focus", no_argument, nullptr, kNoFocus},
      {"no-pid", no_argument, nullptr, kNoPid},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  int c;
  while ((c = getopt_long(argc, argv, "h", longopts, nullptr)) != -1) {
    switch (c) {
      case kDisplay:
        options.display = optarg;
        break;
      case kTitle:
        options.title = optarg;
        break;
      case kGeometry:
        options.geometry = optarg;
        break;
      case kLog:
        options.log = optarg;
        break;
      case kClipboard:
        options.clipboard = optarg;
        break;
      case kClipboardFile: {
        std::ifstream in(optarg, std::ios::binary);
        if (!in) {
          std::fprintf(stderr, "morix_xlog_app: cannot read %s\n", optarg);
          return false;
        }
        options.clipboard = std::string(std::istreambuf_iterator<char>(in), {});
        break;
      }
      case kGrab:
        options.grabs.push_back(optarg);
        break;
      case kNoFocus:
        options.focus = false;
        break;
      case kNoPid:
        options.pid = false;
        break;
      case 'h':
        usage(stdout);
        std::exit(0);
      default:
        usage(stderr);
        return false;
    }
  }
  if (optind != argc) {
    usage(stderr);
    return false;
  }
  return true;
}

// STRING is Latin-1: code points beyond it become '?'.
std::string utf8_to_latin1(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    unsigned cp;
    size_t len;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if ((b & 0xe0) == 0xc0) {
      cp = b & 0x1fu;
      len = 2;
    } else if ((b & 0xf0) == 0xe0) {
      cp = b & 0x0fu;
      len = 3;
    } else if ((b & 0xf8) == 0xf0) {
      cp = b & 0x07u;
      len = 4;
    } else {
      out.push_back('?');
      ++i;
      continue;
    }
    if (i + len > text.size()) len = text.size() - i;
    for (size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3fu);
    out.push_back(cp < 0x100 ? static_cast<char>(cp) : '?');
    i += len;
  }
  return out;
}

class App {
 public:
  App(Display *dpy, Options options) : dpy_(dpy), options_(std::move(options)) {}

  bool setup() {
    root_ = DefaultRootWindow(dpy_);
    intern_atoms();
    if (!create_window()) return false;
    if (options_.focus) {
      // There is no window manager to give the focus; RevertToParent hands it back to the root
      // if the window goes away.
      XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
    }
    for (const std::string &keys : options_.grabs) grab(keys);
    if (options_.clipboard) own_clipboard();
    // The server has processed everything above once the reply comes back; log what arrived
    // meanwhile (the focus change) so that "ready" comes after it.
    XSync(dpy_, False);
    drain();
    log_line("ready window=0x%lx pid=%ld", window_, static_cast<long>(getpid()));
    return true;
  }

  // Handles events until the window is destroyed or a signal arrives on signal_fd.
  void run(int signal_fd) {
    while (!done_) {
      drain();
      if (done_) break;
      // No XFlush here: drain()'s XPending has flushed, and XFlush would also read events that
      // arrived since into Xlib's queue, where poll cannot see them.
      pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {signal_fd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents & POLLIN) break;
      // A hang-up is reported by Xlib's I/O error handler on the next read.
      if (fds[0].revents & (POLLHUP | POLLERR)) XPending(dpy_);
    }
  }

 private:
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string data;
    size_t offset = 0;
  };

  void intern_atoms() {
    clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
    targets_ = XInternAtom(dpy_, "TARGETS", False);
    utf8_string_ = XInternAtom(dpy_, "UTF8_STRING", False);
    text_ = XInternAtom(dpy_, "TEXT", False);
    incr_ = XInternAtom(dpy_, "INCR", False);
    net_wm_pid_ = XInternAtom(dpy_, "_NET_WM_PID", False);
    net_wm_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    timestamp_probe_ = XInternAtom(dpy_, "_MORIX_XLOG_TIME", False);
  }

  bool create_window() {
    const int screen = DefaultScreen(dpy_);
    int x = 100, y = 100;
    unsigned w = 400, h = 300;
    const int flags = XParseGeometry(options_.geometry.c_str(), &x, &y, &w, &h);
    if (flags & XNegative) x += DisplayWidth(dpy_, screen) - static_cast<int>(w);
    if (flags & YNegative) y += DisplayHeight(dpy_, screen) - static_cast<int>(h);
    if (w == 0 || h == 0) {
      std::fprintf(stderr, "morix_xlog_app: bad geometry %s\n", options_.geometry.c_str());
      return false;
    }
    window_ = XCreateSimpleWindow(dpy_, root_, x, y, w, h, 0, BlackPixel(dpy_, screen),
                                  WhitePixel(dpy_, screen));

    set_title();
    XClassHint class_hint;
    class_hint.res_name = const_cast<char *>("xlog");
    class_hint.res_class = const_cast<char *>("Xlog");
    XSetClassHint(dpy_, window_, &class_hint);
    const long pid = getpid();
    if (options_.pid)
      XChangeProperty(dpy_, window_, net_wm_pid_, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(&pid), 1);
    XSizeHints size_hints{};
    size_hints.flags = USPosition | USSize;
    size_hints.x = x;
    size_hints.y = y;
    size_hints.width = static_cast<int>(w);
    size_hints.height = static_cast<int>(h);
    XSetWMNormalHints(dpy_, window_, &size_hints);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint;
    wm_hints.input = True;
    XSetWMHints(dpy_, window_, &wm_hints);

    // PropertyChange only serves the clipboard's timestamp; it is not logged.
    XSelectInput(dpy_, window_,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | FocusChangeMask | StructureNotifyMask |
                     PropertyChangeMask);
    XMapWindow(dpy_, window_);
    // Focus can only go to a viewable window.
    while (!mapped_ && !done_) {
      XEvent event;
      XNextEvent(dpy_, &event);
      handle(event);
    }
    return !done_;
  }

  // WM_NAME in the ICCCM encodings (STRING, or COMPOUND_TEXT beyond Latin-1), and
  // _NET_WM_NAME in UTF-8 for readers that prefer it.
  void set_title() {
    char *list[] = {const_cast<char *>(options_.title.c_str())};
    XTextProperty property;
    if (Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &property) >= Success) {
      XSetWMName(dpy_, window_, &property);
      XFree(property.value);
    } else {
      XStoreName(dpy_, window_, options_.title.c_str());
    }
    XChangeProperty(dpy_, window_, net_wm_name_, utf8_string_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(options_.title.data()),
                    static_cast<int>(options_.title.size()));
  }

  // "ctrl+shift+r", "F9", "alt+f9": modifiers joined with '+', then a keysym name.
  bool parse_keys(const std::string &keys, unsigned &modifiers, KeyCode &code) {
    modifiers = 0;
    std::vector<std::string> parts;
    std::stringstream in(keys);
    for (std::string part; std::getline(in, part, '+');) parts.push_back(part);
    if (parts.empty() || parts.back().empty()) return false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      std::string m = parts[i];
      std::transform(m.begin(), m.end(), m.begin(),
                     [](unsigned char ch) { return std::tolower(ch); });
      if (m == "ctrl" || m == "control")
        modifiers |= ControlMask;
      else if (m == "shift")
        modifiers |= ShiftMask;
      else if (m == "alt")
        modifiers |= Mod1Mask;
      else
        return false;
    }
    std::string name = parts.back();
    KeySym sym = XStringToKeysym(name.c_str());
    if (sym == NoSymbol) {
      // "f9", "escape": keysym names beyond single letters start with a capital.
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      sym = XStringToKeysym(name.c_str());
    }
    if (sym == NoSymbol) return false;
    code = XKeysymToKeycode(dpy_, sym);
    return code != 0;
  }

  void grab(const std::string &keys) {
    unsigned modifiers;
    KeyCode code;
    if (!parse_keys(keys, modifiers, code)) {
      log_line("grab failed %s", keys.c_str());
      return;
    }
    // Another client holding the same combination makes the server answer BadAccess.
    XSync(dpy_, False);
    g_x_error = 0;
    XGrabKey(dpy_, code, modifiers, root_, True, GrabModeAsync, GrabModeAsync);
    XSync(dpy_, False);
    log_line(g_x_error == 0 ? "grabbed %s" : "grab failed %s", keys.c_str());
  }

  void own_clipboard() {
    // The ICCCM asks for a real timestamp rather than CurrentTime: a zero-length append to our
    // own window makes the server report its time.
    XChangeProperty(dpy_, window_, timestamp_probe_, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XIfEvent(
        dpy_, &event,
        [](Display *, XEvent *e, XPointer arg) -> Bool {
          const auto *self = reinterpret_cast<const App *>(arg);
          return e->type == PropertyNotify && e->xproperty.window == self->window_ &&
                 e->xproperty.atom == self->timestamp_probe_;
        },
        reinterpret_cast<XPointer>(this));
    XSetSelectionOwner(dpy_, clipboard_, window_, event.xproperty.time);
    owned_ = XGetSelectionOwner(dpy_, clipboard_) == window_;
    log_line(owned_ ? "clipboard owned" : "clipboard not owned");
  }

  // Larger texts go out with INCR, in chunks of this size: well below the largest request the
  // server takes (BIG-REQUESTS raises that limit, hence the extended size first).
  size_t chunk_size() const {
    long units = XExtendedMaxRequestSize(dpy_);
    if (units == 0) units = XMaxRequestSize(dpy_);
    const size_t request_bytes = static_cast<size_t>(units) * 4;
    return std::min<size_t>(64 * 1024, request_bytes - 1024);
  }

  void answer(const XSelectionRequestEvent &request) {
    char *name = XGetAtomName(dpy_, request.target);
    log_line("clipboard request %s", name ? name : "?");
    if (name) XFree(name);

    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = dpy_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Clients from before the ICCCM leave the property out.
    const Atom property = request.property != None ? request.property : request.target;
    if (owned_ && request.selection == clipboard_ && options_.clipboard) {
      if (request.target == targets_) {
        const long atoms[] = {static_cast<long>(targets_), static_cast<long>(utf8_string_),
                              static_cast<long>(XA_STRING), static_cast<long>(text_)};
        XChangeProperty(dpy_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(atoms), 4);
        reply.property = property;
      } else if (request.target == utf8_string_ || request.target == text_) {
        // TEXT lets the owner choose the encoding.
        send(request.requestor, property, utf8_string_, *options_.clipboard);
        reply.property = property;
      } else if (request.target == XA_STRING) {
        send(request.requestor, property, XA_STRING, utf8_to_latin1(*options_.clipboard));
        reply.property = property;
      }
    }
    XSendEvent(dpy_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
  }

  void send(Window requestor, Atom property, Atom type, std::string data) {
    if (data.size() <= chunk_size()) {
      XChangeProperty(dpy_, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(data.data()),
                      static_cast<int>(data.size()));
      return;
    }
    // The requestor deletes the INCR property to ask for the first chunk; its window's
    // destruction ends the transfer early.
    XSelectInput(dpy_, requestor, PropertyChangeMask | StructureNotifyMask);
    const long size = static_cast<long>(data.size());
    XChangeProperty(dpy_, requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&size), 1);
    transfers_.push_back(Transfer{requestor, property, type, std::move(data)});
  }

  void continue_transfer(const XPropertyEvent &event) {
    if (event.state != PropertyDelete) return;
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer &t) {
      return t.requestor == event.window && t.property == event.atom;
    });
    if (it == transfers_.end()) return;
    const size_t n = std::min(chunk_size(), it->data.size() - it->offset);
    // The last chunk has no bytes: it tells the requestor the text is complete.
    XChangeProperty(dpy_, it->requestor, it->property, it->type, 8, PropModeAppend,
                    reinterpret_cast<const unsigned char *>(it->data.data() + it->offset),
                    static_cast<int>(n));
    it->offset += n;
    if (n == 0) finish_transfer(it);
  }

  void finish_transfer(std::vector<Transfer>::iterator it) {
    const Window requestor = it->requestor;
    transfers_.erase(it);
    forget_requestor(requestor);
  }

  void forget_requestor(Window requestor) {
    const bool busy = std::any_of(transfers_.begin(), transfers_.end(),
                                  [&](const Transfer &t) { return t.requestor == requestor; });
    if (!busy && requestor != window_) XSelectInput(dpy_, requestor, NoEventMask);
  }

  static const char *focus_mode(int mode) {
    switch (mode) {
      case NotifyNormal:
        return "normal";
      case NotifyGrab:
        return "grab";
      case NotifyUngrab:
        return "ungrab";
      default:
        return "while-grabbed";
    }
  }

  static std::string keysym_name(KeySym sym) {
    if (sym == NoSymbol) return "NoSymbol";
    if (const char *name = XKeysymToString(sym)) return name;
    char unnamed[32];
    std::snprintf(unnamed, sizeof unnamed, "0x%lx", sym);
    return unnamed;
  }

  void log_key(const XKeyEvent &event) {
    XKeyEvent copy = event;
    const KeySym sym = XLookupKeysym(&copy, 0);
    // The symbol the key makes in its state, as an application looks it up.
    KeySym made = NoSymbol;
    char bytes[16];
    XLookupString(&copy, bytes, sizeof bytes, &made, nullptr);
    const std::string text = plat::x11::keysym_utf8(made);
    log_line("key %s %s keycode=%u state=0x%x time=%lu sym=%s text=%s",
             event.type == KeyPress ? "press" : "release", keysym_name(sym).c_str(), event.keycode,
             event.state, event.time, keysym_name(made).c_str(), text.c_str());
  }

  void handle(XEvent &event) {
    switch (event.type) {
      case KeyPress:
      case KeyRelease:
        log_key(event.xkey);
        break;
      case ButtonPress:
      case ButtonRelease: {
        const XButtonEvent &b = event.xbutton;
        log_line("button %s %u x=%d y=%d root=%d,%d state=0x%x time=%lu",
                 b.type == ButtonPress ? "press" : "release", b.button, b.x, b.y, b.x_root,
                 b.y_root, b.state, b.time);
        break;
      }
      case MotionNotify: {
        const XMotionEvent &m = event.xmotion;
        log_line("motion x=%d y=%d root=%d,%d", m.x, m.y, m.x_root, m.y_root);
        break;
      }
      case FocusIn:
      case FocusOut: {
        const XFocusChangeEvent &f = event.xfocus;
        log_line("focus %s %s%s", f.type == FocusIn ? "in" : "out", focus_mode(f.mode),
                 f.detail == NotifyPointer ? " pointer" : "");
        break;
      }
      case MapNotify:
        if (event.xmap.window == window_) mapped_ = true;
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == window_) {
          done_ = true;
        } else {
          // A requestor went away in the middle of a transfer.
          const Window gone = event.xdestroywindow.window;
          std::erase_if(transfers_, [&](const Transfer &t) { return t.requestor == gone; });
        }
        break;
      case PropertyNotify:
        continue_transfer(event.xproperty);
        break;
      case SelectionRequest:
        answer(event.xselectionrequest);
        break;
      case SelectionClear:
        if (event.xselectionclear.selection == clipboard_ && owned_) {
          owned_ = false;
          log_line("clipboard lost");
        }
        break;
      default:
        break;
    }
  }

  void drain() {
    while (!done_ && XPending(dpy_) > 0) {
      XEvent event;
      XNextEvent(dpy_, &event);
      handle(event);
    }
  }

  Display *dpy_;
  Options options_;
  Window root_ = None;
  Window window_ = None;
  bool mapped_ = false;
  bool done_ = false;
  bool owned_ = false;
  std::vector<Transfer> transfers_;
  Atom clipboard_ = None, targets_ = None, utf8_string_ = None, text_ = None, incr_ = None;
  Atom net_wm_pid_ = None, net_wm_name_ = None, timestamp_probe_ = None;
};

}  // namespace

int main(int argc, char **argv) {
  // Titles are UTF-8; Xlib encodes them as compound text through the locale, which must be a
  // UTF-8 one for characters beyond Latin-1 to survive.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
  Options options;
  if (!parse_options(argc, argv, options)) return 2;
  if (!options.log.empty()) {
    g_log = std::fopen(options.log.c_str(), "w");
    if (!g_log) {
      std::fprintf(stderr, "morix_xlog_app: cannot write %s: %s\n", options.log.c_str(),
                   std::strerror(errno));
      return 2;
    }
  }

  // Signals are read from a descriptor polled beside the X connection, so they end the loop
  // without racing it.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
  if (signal_fd < 0) {
    std::perror("morix_xlog_app: signalfd");
    return 2;
  }

  Display *dpy = XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str());
  if (!dpy) {
    std::fprintf(stderr, "morix_xlog_app: cannot open display %s\n",
                 options.display.empty() ? "(DISPLAY)" : options.display.c_str());
    return 2;
  }
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);

  {
    App app(dpy, std::move(options));
    if (!app.setup()) {
      XCloseDisplay(dpy);
      return 2;
    }
    app.run(signal_fd);
  }
  XCloseDisplay(dpy);
  close(signal_fd);
  if (g_log != stdout) std::fclose(g_log);
  return 0;
}
