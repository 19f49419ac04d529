/* Loaded into morix with LD_PRELOAD by a crash test: the process is killed (SIGKILL) at the moment
 * a key release it has queued with XTEST would be written to the server, at the n-th such moment
 * (MORIX_TEST_KILL_AT_RELEASE=n). What the program told its guardian before that point is all the
 * guardian has to go by. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

static Display *g_queued_on = NULL; /* a connection with a release queued and not yet flushed */
static int g_flushes = 0;

int XTestFakeKeyEvent(Display *display, unsigned int keycode, Bool is_press, unsigned long delay) {
  static int (*real)(Display *, unsigned int, Bool, unsigned long) = NULL;
  if (!real) *(void **)&real = dlsym(RTLD_NEXT, "XTestFakeKeyEvent");
  if (!is_press) g_queued_on = display;
  return real(display, keycode, is_press, delay);
}

int XFlush(Display *display) {
  static int (*real)(Display *) = NULL;
  if (!real) *(void **)&real = dlsym(RTLD_NEXT, "XFlush");
  if (display == g_queued_on) {
    g_queued_on = NULL;
    const char *n = getenv("MORIX_TEST_KILL_AT_RELEASE");
    if (n && ++g_flushes >= atoi(n)) kill(getpid(), SIGKILL);
  }
  return real(display);
}
