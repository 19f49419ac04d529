#include "platform/x11/windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/resources.h"
#include "platform/x11/display.h"

namespace plat::x11 {

namespace {
constexpr size_t kMaxProxies = 0x10000 - plat::kFirstForeignWindow - 1;
}  // namespace

Windows::Windows(Display *display, bool xres)
    : display_(display),
      root_(DefaultRootWindow(display)),
      xres_(xres),
      net_active_window_(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)),
      net_supported_(XInternAtom(display, "_NET_SUPPORTED", False)),
      net_wm_pid_(XInternAtom(display, "_NET_WM_PID", False)),
      wm_state_(XInternAtom(display, "WM_STATE", False)) {}

Window Windows::window_of(HWND proxy) const {
  if (!plat::is_foreign_window(proxy)) return None;
  const size_t i = proxy - plat::kFirstForeignWindow;
  return i < proxies_.size() ? proxies_[i] : None;
}

HWND Windows::proxy_of(Window window) {
  if (window == None) return 0;
  auto it = handles_.find(window);
  if (it != handles_.end()) return it->second;
  // Handles are not reused: a program that opens more windows than there are handles in a session
  // starts over with the oldest, whose windows have most likely gone.
  if (proxies_.size() >= kMaxProxies) {
    handles_.clear();
    proxies_.clear();
    top_levels_.clear();
    instances_.clear();
  }
  proxies_.push_back(window);
  const auto h = static_cast<HWND>(plat::kFirstForeignWindow + proxies_.size() - 1);
  handles_[window] = h;
  return h;
}

bool Windows::number_property(Window w, Atom property, Atom type, unsigned long *value) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  bool found = false;
  ErrorTrap trap(display_);
  if (XGetWindowProperty(display_, w, property, 0, 1, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 32 && count == 1) {
    *value = *reinterpret_cast<unsigned long *>(data);
    found = true;
  }
  if (data) XFree(data);
  return found && trap.check() == 0;
}

Window Windows::window_property(Window w, Atom property) {
  unsigned long value;
  return number_property(w, property, XA_WINDOW, &value) ? static_cast<Window>(value) : None;
}

bool Windows::has_wm_state(Window w) {
  Atom type = None;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  XGetWindowProperty(display_, w, wm_state_, 0, 0, False, AnyPropertyType, &type, &format, &count,
                     &after, &data);
  if (data) XFree(data);
  return type != None;
}

Window Windows::top_level(Window w) {
  if (w == None || w == root_) return None;
  auto cached = top_levels_.find(w);
  if (cached != top_levels_.end()) return cached->second;
  ErrorTrap trap(display_);
  Window found = None, child_of_root = w;
  for (Window at = w; at != None && at != root_;) {
    if (found == None && has_wm_state(at)) found = at;
    Window root_return, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, at, &root_return, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root_) child_of_root = at;
    at = parent;
  }
  if (found == None && child_of_root != w) {
    // A window manager's frame: its client is the WM_STATE window below it.
    Window root_return, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, child_of_root, &root_return, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && found == None; ++i)
        if (has_wm_state(children[i])) found = children[i];
      if (children) XFree(children);
    }
  }
  if (found == None) found = child_of_root;
  if (trap.check() != 0) return None;
  top_levels_[w] = found;
  return found;
}

// A window manager may start or stop while the program runs; what it supports is read again now and
// then, not for every key.
bool Windows::wm_supports_active_window() {
  const int64_t now = plat::clock::monotonic_ns();
  if (wm_checked_ns_ != 0 && now - wm_checked_ns_ < 2000000000) return wm_active_window_;
  wm_checked_ns_ = now;
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char *data = nullptr;
  bool yes = false;
  if (XGetWindowProperty(display_, root_, net_supported_, 0, 4096, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    auto *atoms = reinterpret_cast<unsigned long *>(data);
    for (unsigned long i = 0; i < count && !yes; ++i) yes = atoms[i] == net_active_window_;
  }
  if (data) XFree(data);
  wm_active_window_ = yes;
  return yes;
}

void Windows::watch_top_level(Window w) {
  // Focus events come to the top-level window of any window that gains or loses the focus from
  // outside it; crossings matter while the focus follows the pointer. What this connection selects
  // on the window already (the clipboard's window is one of its own) is kept.
  XWindowAttributes attributes;
  ErrorTrap trap(display_);  // the window may be gone already
  if (!XGetWindowAttributes(display_, w, &attributes) || trap.check() != 0) return;
  XSelectInput(display_, w,
               attributes.your_event_mask | FocusChangeMask | EnterWindowMask | LeaveWindowMask);
}

void Windows::watch() {
  XSelectInput(display_, root_, PropertyChangeMask | SubstructureNotifyMask | FocusChangeMask);
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, root_, &root_return, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) watch_top_level(children[i]);
    if (children) XFree(children);
  }
  watching_ = true;
  focus_known_ = false;
}

void Windows::take_event(const XEvent &ev) {
  switch (ev.type) {
    case CreateNotify:
      if (ev.xcreatewindow.parent == root_) watch_top_level(ev.xcreatewindow.window);
      focus_known_ = false;
      break;
    case DestroyNotify:
    case ReparentNotify:
      top_levels_.clear();
      focus_known_ = false;
      break;
    case PropertyNotify:
      if (ev.xproperty.window != root_) break;
      if (ev.xproperty.atom == net_supported_) wm_checked_ns_ = 0;
      if (ev.xproperty.atom == net_active_window_ || ev.xproperty.atom == net_supported_)
        focus_known_ = false;
      break;
    case FocusIn:
    case FocusOut:
      // A grab's activation and end tell the focused window so; the focus itself stays.
      if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab) break;
      focus_known_ = false;
      break;
    case EnterNotify:
    case LeaveNotify:
    case MapNotify:
    case UnmapNotify:
      focus_known_ = false;
      break;
    default:
      break;
  }
}

HWND Windows::focus() {
  if (watching_ && focus_known_) {
    if (focus_) alive_[focus_] = true;
    return focus_;
  }
  Window w = wm_supports_active_window() ? window_property(root_, net_active_window_) : None;
  if (w == None) {
    int revert;
    XGetInputFocus(display_, &w, &revert);
    if (w == PointerRoot || w == None) {
      // Without a window manager the keyboard follows the pointer until a program takes the focus.
      Window root_return, child = None;
      int rx, ry, wx, wy;
      unsigned mask;
      XQueryPointer(display_, root_, &root_return, &child, &rx, &ry, &wx, &wy, &mask);
      w = child;
    }
  }
  const HWND h = proxy_of(top_level(w));
  if (h) alive_[h] = true;
  focus_ = h;
  focus_known_ = true;
  return h;
}

bool Windows::exists(HWND window) {
  Window w = window_of(window);
  if (w == None) return false;
  auto known = alive_.find(window);
  if (known != alive_.end()) return known->second;
  XWindowAttributes attributes;
  ErrorTrap trap(display_);
  const Status ok = XGetWindowAttributes(display_, w, &attributes);
  return alive_[window] = trap.check() == 0 && ok != 0;
}

long Windows::pid_of(Window w) {
  long pid = -1;
  unsigned long value;
  if (number_property(w, net_wm_pid_, XA_CARDINAL, &value)) pid = static_cast<long>(value);
  if (pid <= 0 && xres_) {
    // A program that does not say its pid: the server knows it for local clients.
    XResClientIdSpec client{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *values = nullptr;
    ErrorTrap trap(display_);
    if (XResQueryClientIds(display_, 1, &client, &count, &values) == Success) {
      for (long i = 0; i < count && pid <= 0; ++i)
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID)
          pid = XResGetClientPid(&values[i]);
      XResClientIdsDestroy(count, values);
    }
  }
  return pid;
}

std::string Windows::program_path(Window w) {
  const long pid = pid_of(w);
  if (pid > 0) {
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/%ld/exe", pid);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) return std::string(path, static_cast<size_t>(n));
  }
  // Nothing says which program it is: its class name stands in for it.
  XClassHint hint{};
  ErrorTrap trap(display_);
  std::string name = "unknown";
  if (XGetClassHint(display_, w, &hint) && hint.res_name && *hint.res_name) name = hint.res_name;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return "/" + name;
}

namespace {

// Whether pid is ancestor or the same process: a launched program may start its window through a
// process of its own (a script, a launcher).
bool descends_from(long pid, long ancestor) {
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    if (pid == ancestor) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The command name in parentheses may hold blanks; the parent follows the state after it.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(line.substr(close + 1));
    char state;
    long parent = 0;
    if (!(rest >> state >> parent)) return false;
    pid = parent;
  }
  return false;
}

}  // namespace

Window Windows::client_in(Window frame) {
  if (has_wm_state(frame)) return frame;
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  Window found = None;
  if (XQueryTree(display_, frame, &root_return, &parent, &children, &count))
    for (unsigned i = 0; i < count && found == None; ++i)
      if (has_wm_state(children[i])) found = children[i];
  if (children) XFree(children);
  return found != None ? found : frame;
}

Window Windows::mapped_window_of_process(long pid) {
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  ErrorTrap trap(display_);
  if (!XQueryTree(display_, root_, &root_return, &parent, &children, &count)) return None;
  Window found = None;
  for (unsigned i = count; i-- > 0 && found == None;) {  // the topmost first
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, children[i], &attributes) ||
        attributes.map_state != IsViewable || attributes.override_redirect)
      continue;
    // Under a window manager the child of the root is its frame; the program's window is inside.
    const Window client = client_in(children[i]);
    if (client == None) continue;
    const long owner = pid_of(client);
    if (owner > 0 && descends_from(owner, pid)) found = client;
  }
  if (children) XFree(children);
  return trap.check() == 0 ? found : None;
}

HINSTANCE Windows::instance(HWND window) {
  Window w = window_of(window);
  if (w == None) return 0;
  auto it = instances_.find(w);
  if (it != instances_.end()) return it->second;
  const HINSTANCE module = plat::RegisterModule(program_path(w).c_str());
  instances_[w] = module;
  return module;
}

bool Windows::client_origin(HWND window, POINT *origin) {
  Window w = window_of(window);
  if (w == None) return false;
  int x = 0, y = 0;
  Window child;
  ErrorTrap trap(display_);
  const Bool ok = XTranslateCoordinates(display_, w, root_, 0, 0, &x, &y, &child);
  if (trap.check() != 0 || !ok) return false;
  origin->x = static_cast<int16_t>(x);
  origin->y = static_cast<int16_t>(y);
  return true;
}

bool Windows::activate(HWND window) {
  Window w = window_of(window);
  if (w == None) return false;
  ErrorTrap trap(display_);
  if (wm_supports_active_window()) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = net_active_window_;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // from a tool acting for the user, which window managers honour
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  } else {
    XRaiseWindow(display_, w);
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
  }
  return trap.finish() == 0;
}

POINT Windows::cursor() {
  Window root_return, child;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask;
  XQueryPointer(display_, root_, &root_return, &child, &rx, &ry, &wx, &wy, &mask);
  return POINT{static_cast<int16_t>(rx), static_cast<int16_t>(ry)};
}

}  // namespace plat::x11
