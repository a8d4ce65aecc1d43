#pragma once
// What a tool has to tell the user about its exchange with the amplifier,
// collected while the exchange holds the link and told once it is over. A
// message box shown inside the exchange would hold the link for as long as
// the user reads it: nothing else could ask the amplifier meanwhile, and a
// loss or a port plugged back in would go unseen under the message.

#include <QString>

#include <vector>

class QWidget;

namespace devlink {

// One message: its text, an explanation under it, and a beep before it;
// or a text for the program's own message box, which stands without
// holding anything.
struct Told {
    QString text;
    QString explanation;
    bool beep = false;
    bool box = false;
};

class Telling {
public:
    Telling() = default;
    Telling(const Telling&) = delete;
    Telling& operator=(const Telling&) = delete;

    // Kept for the end of the exchange; an empty text is nothing to tell.
    void Tell(const QString& text, const QString& explanation = {}, bool beep = false);
    void TellInBox(const QString& text);
    bool Empty() const { return m_told.empty(); }

    // The exchange is over and the link free: tells what was collected, in
    // order, over `parent`, and keeps nothing.
    void TellNow(QWidget* parent = nullptr);

private:
    std::vector<Told> m_told;
};

} // namespace devlink
