#pragma once
// The ATU-settings-per-bin pane: how many ATU settings each frequency bin
// of a band may hold (firmware 1.54 and later), embedded on the editor's
// "ATU Settings/Bin" page. One two-digit field a band; each edit goes to
// the editor as that band's value as edited.

#include "platform/Controls.h"
#include "platform/WindowBuilder.h"

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

class ABcc : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 332;
    static constexpr int kHeight = 332;

    explicit ABcc(QWidget* parent = nullptr);

    const platform::WindowBuilder& Builder() const { return *m_builder; }
    QString BuildError() const { return m_builder->Error(); }

    QLabel* ABLabel() const { return m_builder->Get<QLabel>(QStringLiteral("ABLabel")); }
    QGroupBox* ATUSettingPerBinGroup() const
    {
        return m_builder->Get<QGroupBox>(QStringLiteral("ATUSettingPerBinGroup"));
    }
    QLabel* ATUSettingsPerBinLabel(qint64 index) const
    {
        return m_builder->Get<QLabel>(QStringLiteral("ATUSettingsPerBinLabel"), static_cast<int>(index));
    }
    platform::TextField* ATUSettingsPerBin(qint64 index) const
    {
        return m_builder->Get<platform::TextField>(QStringLiteral("ATUSettingsPerBin"), static_cast<int>(index));
    }

public slots:
    void ATUSettingsPerBin_Open(platform::TextField* field);
    void ATUSettingsPerBin_TextChange(platform::TextField* field);

private:
    platform::WindowBuilder* m_builder;
};
