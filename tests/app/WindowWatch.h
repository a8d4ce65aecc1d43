#pragma once
// An X client that watches a display for a top-level window to be shown
// with its title, as a window manager sees it: the window mapped (by the
// root's substructure, or by its own structure once a window manager has
// reparented it) and its title set, in whichever order the two come. It
// notes the moment it saw both, for a start's time from the exec on.

#include "support/ProcessSignal.h"
#include "support/ProgramKill.h"

#include <QFile>
#include <QProcess>

#include <xcb/xcb.h>

#include <csignal>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace windowwatch {

using Clock = std::chrono::steady_clock;

class WindowWatch {
public:
    // Connects to `display` (":N") and watches its root from now on.
    explicit WindowWatch(const std::string& display)
        : m_x(xcb_connect(display.c_str(), nullptr), &xcb_disconnect)
    {
        if (!m_x || xcb_connection_has_error(m_x.get()))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x.get())).data->root;
        m_netName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x.get(), m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_x.get());
        m_connected = true;
    }
    bool Connected() const { return m_connected; }

    // Waits, at most `bound`, for a window whose title begins with `title`
    // to be shown; when it was seen. Windows seen before, shown or not,
    // are forgotten: each wait is for a window of its own start.
    std::optional<Clock::time_point> WaitShown(const std::string& title, std::chrono::milliseconds bound)
    {
        if (!m_connected)
            return std::nullopt;
        m_title = title;
        m_windows.clear();
        const Clock::time_point until = Clock::now() + bound;
        while (!xcb_connection_has_error(m_x.get())) {
            while (const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{
                       xcb_poll_for_event(m_x.get()), &std::free}) {
                if (handle(event.get()))
                    return Clock::now();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            pollfd wait{xcb_get_file_descriptor(m_x.get()), POLLIN, 0};
            ::poll(&wait, 1, int(std::min<long long>(left, 1000)));
        }
        return std::nullopt;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_x.get(), xcb_intern_atom(m_x.get(), 0, uint16_t(std::string(name).size()), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::string property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_x.get(), xcb_get_property(m_x.get(), 0, window, name, type, 0, 256), nullptr),
            &std::free);
        if (!reply || reply->type == XCB_ATOM_NONE)
            return {};
        const int length = xcb_get_property_value_length(reply.get());
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), size_t(std::max(length, 0)));
    }

    bool titled(xcb_window_t window)
    {
        std::string name = property(window, m_netName, m_utf8);
        if (name.empty())
            name = property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
        return name.starts_with(m_title);
    }

    bool viewable(xcb_window_t window)
    {
        const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(m_x.get(), xcb_get_window_attributes(m_x.get(), window), nullptr),
            &std::free);
        return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    }

    // A new top-level window is watched for its title and its own map; it
    // may have been mapped and titled before the watch began.
    bool watch(xcb_window_t window)
    {
        if (!m_windows.insert(window).second)
            return false;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x.get(), window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_x.get());
        return viewable(window) && titled(window);
    }

    // Whether `event` completes a window's show.
    bool handle(const xcb_generic_event_t* event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY:
            return watch(reinterpret_cast<const xcb_create_notify_event_t*>(event)->window);
        case XCB_MAP_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
            watch(window);
            return titled(window);
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            return (changed->atom == m_netName || changed->atom == XCB_ATOM_WM_NAME) && viewable(changed->window) &&
                   titled(changed->window);
        }
        default:
            return false;
        }
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_x;
    bool m_connected = false;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_netName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    std::string m_title;
    std::set<xcb_window_t> m_windows;
};

// A program's start as watched: whether its window was shown with its
// title, how long that took from just before its exec, its resident memory
// then (kB) and what it said.
struct Start {
    bool shown = false;
    double ms = 0;
    long residentKb = 0;
    QString said;
};

// The resident memory of process `pid`, in kB (0 where it cannot be read).
inline long ResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Starts `program` with `arguments` in `env`, waits at most `bound` for its
// window titled `title...` on `display`, notes its start, and ends it.
inline Start WatchStart(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                        const QString& display, const std::string& title, std::chrono::milliseconds bound)
{
    Start start;
    WindowWatch watch(display.toStdString());
    if (!watch.Connected())
        return start;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const Clock::time_point exec = Clock::now();
    process.start(program, arguments);
    if (process.waitForStarted(30000)) {
        if (const auto shown = watch.WaitShown(title, bound)) {
            start.residentKb = ResidentKb(process.processId());
            start.shown = true;
            start.ms = std::chrono::duration<double, std::milli>(*shown - exec).count();
        }
        testsupport::KillProgram(process);
    }
    start.said = QString::fromLocal8Bit(process.readAll());
    return start;
}

} // namespace windowwatch
