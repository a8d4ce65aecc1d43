#include "cfgedit/ABcc.h"

#include "cfgedit/EditConfig.h"

ABcc::ABcc(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
}

bool EditConfig::QueryATUSettingsPerBin()
{
    return true;
}

bool EditConfig::WriteATUSettingsPerBin()
{
    return true;
}
