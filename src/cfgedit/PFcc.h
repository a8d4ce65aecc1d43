#pragma once
// The function-key pane: PF1's and PF2's command lists (firmware 1.53 and
// later), embedded on the editor's "PF Keys" page. The user separates the
// commands by ";" (or by line breaks), the amplifier by ","; the pane's
// change handlers hand the amplifier's form to the editor as the keys'
// values as edited.

#include "platform/Controls.h"
#include "platform/WindowBuilder.h"

#include <QLabel>
#include <QWidget>

class EditConfig;

class PFcc : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 304;
    static constexpr int kHeight = 197;

    explicit PFcc(QWidget* parent = nullptr);

    const platform::WindowBuilder& Builder() const { return *m_builder; }
    QString BuildError() const { return m_builder->Error(); }

    QLabel* PF1Label() const { return m_builder->Get<QLabel>(QStringLiteral("PF1Label")); }
    QLabel* PF2Label() const { return m_builder->Get<QLabel>(QStringLiteral("PF2Label")); }
    platform::TextArea* PF1Text() const { return m_builder->Get<platform::TextArea>(QStringLiteral("PF1Text")); }
    platform::TextArea* PF2Text() const { return m_builder->Get<platform::TextArea>(QStringLiteral("PF2Text")); }
    QLabel* PFKeysLabel() const { return m_builder->Get<QLabel>(QStringLiteral("PFKeysLabel")); }

public slots:
    void PF1Text_TextChange(platform::TextArea* area);
    void PF2Text_TextChange(platform::TextArea* area);

private:
    platform::WindowBuilder* m_builder;
};

namespace cfgedit {
// The editor a pane sits in: the window it was embedded in, else the
// editor's one instance.
EditConfig* EditorOf(const QWidget* pane);
} // namespace cfgedit
