#include "cfgedit/PFcc.h"

#include "cfgedit/EditConfig.h"

PFcc::PFcc(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
}

bool EditConfig::QueryPF1()
{
    return true;
}

bool EditConfig::QueryPF2()
{
    return true;
}

bool EditConfig::WritePF1()
{
    return true;
}

bool EditConfig::WritePF2()
{
    return true;
}
