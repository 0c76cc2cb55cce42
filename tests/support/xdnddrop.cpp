// SPDX-License-Identifier: GPL-3.0-or-later
// xdnddrop WINDOW X Y FILE...
//
// Drops files on a window the way a file manager does, through the X drag-and-drop
// protocol (XDND 5): enter with "text/uri-list", a position at the root coordinates
// X, Y, the drop, then the file list handed over through the XdndSelection when the
// target asks. Exits 0 when the target reported the drop finished and accepted,
// 1 when it refused, 2 on a time-out or any other failure. For the x11 tests.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/select.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Plays the source side of one drag and drop: main() takes the selection, announces the drag, then
// answers events until the target finishes, refuses or falls silent. The target's status reply
// triggers the drop, and its selection requests are served from the URI list built at the start.
// The display and both windows are shared by the helpers, so main() sets them before the first
// message goes out.
Display *display = nullptr;
Window source = 0;
Window target = 0;

Atom atom(const char *name)
{
    return XInternAtom(display, name, False);
}

// XDND messages carry the sender's window in the first of five longs, so callers pass only the
// other four. With NoEventMask the event goes to the client that created the target window,
// whatever events it selected.
void sendClientMessage(Atom type, long l1, long l2, long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// The next event within the time left; false on a time-out.
bool nextEvent(XEvent &event, int timeoutMs)
{
    // Xlib may already have read events into its own queue. The connection would then have nothing
    // more to read, and select() would wait although an event is there.
    if (XPending(display) == 0) {
        const int fd = ConnectionNumber(display);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        // Split into seconds and microseconds: 10000 ms gives 10 and 0, 1500 ms gives 1 and
        // 500000.
        timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (select(fd + 1, &set, nullptr, nullptr, &timeout) <= 0)
            return false;
    }
    XNextEvent(display, &event);
    return true;
}

std::string uriList(int argc, char **argv)
{
    std::string list;
    for (int i = 4; i < argc; ++i) {
        list += "file://";
        for (const char *c = argv[i]; *c; ++c) {
            // A plain char may be negative for UTF-8 bytes, which isalnum() must not get and %02X
            // would print too long. As unsigned, "ä" comes out as %C3%A4.
            const unsigned char u = static_cast<unsigned char>(*c);
            if (std::isalnum(u) || std::strchr("/-_.~", u))
                list += char(u);
            else {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", u);
                list += escaped;
            }
        }
        list += "\r\n";
    }
    return list;
}

}

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: xdnddrop WINDOW X Y FILE...\n");
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    // Base 0 takes the window id in decimal or as hexadecimal with 0x.
    target = Window(std::strtoul(argv[1], nullptr, 0));
    const long x = std::strtol(argv[2], nullptr, 10);
    const long y = std::strtol(argv[3], nullptr, 10);
    const std::string files = uriList(argc, argv);

    const Atom xdndSelection = atom("XdndSelection");
    const Atom uriListType = atom("text/uri-list");
    const Atom targets = atom("TARGETS");
    const Atom actionCopy = atom("XdndActionCopy");
    // Never mapped; it only serves as the drag's source and the selection's owner.
    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Owned before the enter message, since the target may ask for the data as soon as it knows of
    // the drag.
    XSetSelectionOwner(display, xdndSelection, source, CurrentTime);

    // The top byte holds the protocol version, 5. Bit 0 stays clear, which says that the types fit
    // into the three fields that follow; here only the first is used.
    sendClientMessage(atom("XdndEnter"), 5L << 24, long(uriListType), 0, 0);
    // Both root coordinates share one long, x in the upper 16 bits: 100, 50 gives 6553650. The
    // mask keeps y out of x's half.
    sendClientMessage(atom("XdndPosition"), 0, (x << 16) | (y & 0xffff), CurrentTime, long(actionCopy));

    bool dropped = false;
    for (;;) {
        XEvent event;
        // The ten seconds start anew with each event, so they limit the silence between events and
        // not the whole run.
        if (!nextEvent(event, 10000)) {
            std::fprintf(stderr, "xdnddrop: no answer from the window\n");
            return 2;
        }
        // Once dropped, further status messages are passed over, so the drop is sent only once.
        if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus") && !dropped) {
            if (!(event.xclient.data.l[1] & 1)) {
                sendClientMessage(atom("XdndLeave"), 0, 0, 0, 0);
                std::fprintf(stderr, "xdnddrop: the window does not take the drop here\n");
                return 1;
            }
            sendClientMessage(atom("XdndDrop"), 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
            // Bit 0 says whether the target accepted the drop.
            return (event.xclient.data.l[1] & 1) ? 0 : 1;
        } else if (event.type == SelectionRequest) {
            // The target may ask before or after the drop, and more than once. The data goes into
            // the property it named on its own window first; the notify event then tells it to
            // read there.
            const XSelectionRequestEvent &request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = request.property;
            if (request.target == uriListType) {
                XChangeProperty(display, request.requestor, request.property, uriListType, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(files.data()), int(files.size()));
            } else if (request.target == targets) {
                // Format 32 properties are handed to Xlib as an array of longs, which Atom matches
                // even where a long has 64 bits.
                const Atom offered[] = {targets, uriListType};
                XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(offered), 2);
            } else {
                // A property of None tells the requestor that this type cannot be had.
                reply.xselection.property = None;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        }
    }
}
