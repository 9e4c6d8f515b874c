// A UI-definition document built into pages and widgets.
#include "FuzzTarget.h"

#include "ui/PluginUI.h"

TOVRANA_FUZZ_TARGET (ui_document)
{
    PluginUI ui;
    ui.ParseXmlUI (tovrana::fuzz::textOf (data, size));
    return 0;
}
