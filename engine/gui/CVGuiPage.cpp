// CVGuiPage: naming, showing and hiding, and deleting a page's objects.

#include "engine/gui/CVGuiPage.h"

#include <cstring> // Required for: std::strlen, std::memcpy

#include "engine/gui/CVGuiManager.h" // Required for: g_GuiManager
#include "engine/gui/CVGuiObject.h"  // Required for: CVGuiObject

CVGuiPage::~CVGuiPage()
{
    delete[] name;
}

void CVGuiPage::SetName(const char* name_)
{
    delete[] name;
    name = nullptr;
    if (!name_ || !*name_)
        return;
    const size_t length = std::strlen(name_);
    name = new char[length + 1];
    std::memcpy(name, name_, length + 1);
}

void CVGuiPage::SetVisible(int visible)
{
    for (int i = 0; i < objects.count; ++i)
        objects.data[i]->visible = visible;
}

void CVGuiPage::Release()
{
    // The list is taken off the page first: each deletion also takes the object off every page.
    CVGuiObject** listed = objects.data;
    const int count = objects.count;
    objects.data = nullptr;
    objects.count = 0;
    for (int i = 0; i < count; ++i)
        g_GuiManager.DeleteGuiObject(listed[i]);
    delete[] listed;
    delete[] name;
    name = nullptr;
}
