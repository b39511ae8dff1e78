// Times keys from the key to the screen's change under X: waits until the
// screen's rectangle has been still for SETTLE ms, sends each key through
// XTest (press and release), and reads the rectangle (MIT-SHM) about every
// 1.5 ms until it changed and then stayed still for SETTLE ms. Prints a line
// a key: its name, the milliseconds to the first change and to the last,
// and how many different pictures showed on the way ("- -  0" when nothing
// changed within 3 s).
// Usage: key_to_screen X Y W H SETTLE_MS KEYSYM...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Grabber {
    Display* dpy;
    XImage* image;
    XShmSegmentInfo shm{};
    int x, y;
    std::size_t bytes;
    std::vector<char> last;

    // Reads the rectangle; true when it differs from the last read.
    bool Changed() {
        XShmGetImage(dpy, DefaultRootWindow(dpy), image, x, y, AllPlanes);
        if (std::memcmp(image->data, last.data(), bytes) == 0) return false;
        std::memcpy(last.data(), image->data, bytes);
        return true;
    }
    // Waits until nothing changed for settle ms (at most limit ms); the
    // time of the last change and how many were seen.
    void Still(double settleMs, double limitMs, Clock::time_point start, Clock::time_point& lastChange,
               int& changes) {
        for (;;) {
            const auto now = Clock::now();
            if (Changed()) {
                lastChange = now;
                ++changes;
            }
            const Clock::time_point since = changes ? lastChange : start;
            if (Ms(now - since) >= settleMs && (changes || Ms(now - start) >= limitMs)) return;
            usleep(1500);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: key_to_screen X Y W H SETTLE_MS KEYSYM...\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!dpy || !XShmQueryExtension(dpy) || !XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "key_to_screen: no display with MIT-SHM and XTEST\n");
        return 1;
    }
    Grabber s{dpy, nullptr, {}, std::atoi(argv[1]), std::atoi(argv[2]), 0, {}};
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    const double settle = std::atof(argv[5]);
    const int scr = DefaultScreen(dpy);
    s.image = XShmCreateImage(dpy, DefaultVisual(dpy, scr), DefaultDepth(dpy, scr), ZPixmap, nullptr, &s.shm, w, h);
    if (!s.image) return 1;
    s.bytes = static_cast<std::size_t>(s.image->bytes_per_line) * h;
    s.shm.shmid = shmget(IPC_PRIVATE, s.bytes, IPC_CREAT | 0600);
    if (s.shm.shmid < 0) return 1;
    s.shm.shmaddr = s.image->data = static_cast<char*>(shmat(s.shm.shmid, nullptr, 0));
    s.shm.readOnly = False;
    XShmAttach(dpy, &s.shm);
    XSync(dpy, False);
    shmctl(s.shm.shmid, IPC_RMID, nullptr);
    s.last.assign(s.bytes, 0);

    Clock::time_point last;
    int changes = 0;
    s.Still(settle, 0, Clock::now(), last, changes);
    for (int i = 6; i < argc; ++i) {
        const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(argv[i]));
        if (!code) {
            std::fprintf(stderr, "key_to_screen: no key %s\n", argv[i]);
            return 1;
        }
        changes = 0;
        const auto start = Clock::now();
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        XFlush(dpy);
        Clock::time_point first{};
        // The first change, then until the picture holds.
        for (;;) {
            const auto now = Clock::now();
            if (s.Changed()) {
                first = last = now;
                changes = 1;
                break;
            }
            if (Ms(now - start) > 3000) break;
            usleep(1500);
        }
        if (changes) s.Still(settle, 0, start, last, changes);
        if (changes)
            std::printf("%s %.1f %.1f %d\n", argv[i], Ms(first - start), Ms(last - start), changes);
        else
            std::printf("%s - - 0\n", argv[i]);
        std::fflush(stdout);
    }
    XShmDetach(dpy, &s.shm);
    s.image->data = nullptr;  // the shared segment is not the image's to free
    XDestroyImage(s.image);
    shmdt(s.shm.shmaddr);
    XCloseDisplay(dpy);
    return 0;
}
