// The setup dialog in a real GTK window under the virtual display: laid out, readable, and
// "Starten" pressed through the toolkit. Set PELORA_SCREENSHOT to a file name to keep a PNG of it.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/CVSetupDialog.h"
#include "engine/core/SetupDialogTemplate.h"
#include "tests/engine/setup/SetupFixture.h"
#include "tests/support/Display.h"

namespace
{

std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

GtkWidget* FindWidget(GtkWidget* root, const char* name)
{
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0)
        return root;
    if (!GTK_IS_CONTAINER(root))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = FindWidget(GTK_WIDGET(c->data), name);
    g_list_free(children);
    return found;
}

bool HasLabel(GtkWidget* root, const std::string& text)
{
    if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root)))
        return true;
    if (GTK_IS_FRAME(root) && gtk_frame_get_label(GTK_FRAME(root)) &&
        text == gtk_frame_get_label(GTK_FRAME(root)))
        return true;
    if (!GTK_IS_CONTAINER(root))
        return false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    bool found = false;
    for (GList* c = children; c && !found; c = c->next)
        found = HasLabel(GTK_WIDGET(c->data), text);
    g_list_free(children);
    return found;
}

GtkWidget* FindDialogWindow()
{
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w && !found; w = w->next)
        if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(w->data)), "dialog") == 0)
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// What the timer saw of the dialog before it pressed "Starten".
struct Probe
{
    int ticks = 0;
    int mappedTicks = 0;
    bool pressed = false;
    std::string title;
    std::string shownMode;
    bool comboEnabled = false;
    bool labelsFound = false;
    int width = 0, height = 0;
    guint32 ringPixel = 0, skyPixel = 0;
};

guint32 PixelAt(GdkPixbuf* pixbuf, int x, int y)
{
    if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixbuf) || y >= gdk_pixbuf_get_height(pixbuf))
        return 0;
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    return (guint32(p[0]) << 16) | (guint32(p[1]) << 8) | p[2];
}

gboolean OnTick(gpointer data)
{
    auto* probe = static_cast<Probe*>(data);
    ++probe->ticks;
    GtkWidget* window = FindDialogWindow();
    if (!window || !gtk_widget_get_mapped(window))
    {
        // Never came up: give up rather than hang (the dialog returns 0 through the close box).
        if (probe->ticks > 100 && window)
            gtk_window_close(GTK_WINDOW(window));
        return probe->ticks <= 100;
    }
    if (++probe->mappedTicks < 4) // let it draw
        return TRUE;

    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    probe->width = gdk_window_get_width(gdkWindow);
    probe->height = gdk_window_get_height(gdkWindow);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, probe->width, probe->height);
    if (shot)
    {
        if (const char* path = std::getenv("PELORA_SCREENSHOT"))
            gdk_pixbuf_save(shot, path, "png", nullptr, nullptr);
        // Icon 107 sits at dialog units (217, 97): its ring at the top, sky inside.
        const int iconX = dlg::DialogUnitsToPixelsX(217), iconY = dlg::DialogUnitsToPixelsY(97);
        probe->ringPixel = PixelAt(shot, iconX + 16, iconY + 1);
        probe->skyPixel = PixelAt(shot, iconX + 22, iconY + 7);
        g_object_unref(shot);
    }

    probe->title = gtk_window_get_title(GTK_WINDOW(window));
    GtkWidget* combo = FindWidget(window, "control-1002");
    if (combo)
    {
        gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
        probe->shownMode = text ? text : "";
        g_free(text);
        probe->comboEnabled = gtk_widget_get_sensitive(combo);
    }
    probe->labelsFound =
        HasLabel(window, Utf8(u8"Bitte Karte wählen:")) && HasLabel(window, Utf8(u8"Audio-Optionen")) &&
        HasLabel(window, Utf8(u8"mehr Schub:\t w\nweniger Schub:\t s\nlenken:\t\t Pfeiltaste links, rechts\n"
                              u8"hochziehen:\t Pfeiltaste runter\nHöhe veringern:\t Pfeiltaste hoch\n"
                              u8"zum Hauptmenü: Escape"));

    GtkWidget* start = FindWidget(window, "control-1");
    if (start)
    {
        probe->pressed = true;
        gtk_button_clicked(GTK_BUTTON(start));
    }
    else
        gtk_window_close(GTK_WINDOW(window));
    return FALSE;
}

using SetupDialogGtkTest = SetupFixture;

TEST_F(SetupDialogGtkTest, ShowsTheDialogAndStartsThroughTheToolkit)
{
    if (!gtk_init_check(nullptr, nullptr))
        PELORA_NO_DISPLAY() << "no display";
    dlg::Host* previous = dlg::SetHost(nullptr);
    WriteSetupFile({0, k1024x32, 0});

    Probe probe;
    g_timeout_add(100, OnTick, &probe);
    const int result = ShowDialog(nullptr, nullptr, ForwardingProc, kSetupDialogResource);
    dlg::SetHost(previous);

    ASSERT_TRUE(probe.pressed);
    EXPECT_EQ(1, result);
    EXPECT_TRUE(SameSetup({0, k1024x32, 0}, g_SetupData));
    EXPECT_EQ("vok3D-Einstellungen", probe.title);
    EXPECT_EQ("1024x768x32", probe.shownMode);
    EXPECT_TRUE(probe.comboEnabled);
    EXPECT_TRUE(probe.labelsFound);
    EXPECT_GE(probe.width, dlg::DialogUnitsToPixelsX(329));
    EXPECT_GE(probe.height, dlg::DialogUnitsToPixelsY(341));
    EXPECT_EQ(0x1F4E9Au, probe.ringPixel);
    EXPECT_EQ(0xCFE8FFu, probe.skyPixel);
    EXPECT_EQ(nullptr, FindDialogWindow()); // gone once the dialog has ended
}

// What the toolkit does on its own when the window appears (the first keyboard focus) must not
// reach the dialog as a choice: the saved choice is what starts, whatever the list shows.
struct StartProbe
{
    int mappedTicks = 0;
    bool pressed = false;
    int listRow = -2; // the selected row of the adapter list; -1 for none
};

gboolean PressStartOnceShown(gpointer data)
{
    auto* probe = static_cast<StartProbe*>(data);
    GtkWidget* window = FindDialogWindow();
    if (!window || !gtk_widget_get_mapped(window) || ++probe->mappedTicks < 4)
        return TRUE;
    GtkWidget* list = gtk_bin_get_child(GTK_BIN(FindWidget(window, "control-1000")));
    if (GTK_IS_VIEWPORT(list))
        list = gtk_bin_get_child(GTK_BIN(list));
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(list));
    probe->listRow = row ? gtk_list_box_row_get_index(row) : -1;
    probe->pressed = true;
    gtk_button_clicked(GTK_BUTTON(FindWidget(window, "control-1")));
    return FALSE;
}

TEST_F(SetupDialogGtkTest, StartsWithTheChoiceItShowsUntouchedByTheToolkit)
{
    if (!gtk_init_check(nullptr, nullptr))
        PELORA_NO_DISPLAY() << "no display";
    struct Case
    {
        const char* name;
        bool saved;
        SSetupData choice; // saved, and expected at the start
        int listRow;
    };
    const Case cases[] = {
        {"NoSetupFile", false, {0, k640x16, 1}, 0},
        {"SecondAdapter", true, {1, k1280x32, 0}, 1},
        {"AdapterBeyondTheList", true, {5, k640x32, 0}, -1},
    };
    dlg::Host* previous = dlg::SetHost(nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(kSetupPath);
        if (c.saved)
            WriteSetupFile(c.choice);
        g_SetupData = {0, {0, 0, 0, 0}, 1};
        StartProbe probe;
        g_timeout_add(50, PressStartOnceShown, &probe);
        const int result = ShowDialog(nullptr, nullptr, ForwardingProc, kSetupDialogResource);
        ASSERT_TRUE(probe.pressed);
        EXPECT_EQ(1, result);
        EXPECT_EQ(c.listRow, probe.listRow);
        EXPECT_TRUE(SameSetup(c.choice, g_SetupData));
    }
    dlg::SetHost(previous);
}

} // namespace
