#include "link/Telling.h"

#include "link/LinkHost.h"
#include "platform/Prompts.h"

#include <utility>

namespace devlink {

void Telling::Tell(const QString& text, const QString& explanation, bool beep)
{
    if (!text.isEmpty())
        m_told.push_back({text, explanation, beep});
}

void Telling::TellInBox(const QString& text)
{
    if (!text.isEmpty())
        m_told.push_back({text, QString(), false, true});
}

void Telling::TellNow(QWidget* parent)
{
    // Taken first: a message's own event loop may run a tool that tells
    // through this same object.
    const std::vector<Told> told = std::exchange(m_told, {});
    for (const Told& t : told) {
        if (t.box) {
            host().MyMsgBox(t.text);
            continue;
        }
        if (t.beep)
            platform::prompts().Beep();
        platform::prompts().Message(t.text, t.explanation, parent);
    }
}

} // namespace devlink
