#include "host/window_gtk.h"

#include "host/print_paper.h"

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include "core/devices/system_printers.h"

namespace tradevane::host {

namespace {

struct WindowState {
  const WindowRecord* record = nullptr;
  GtkWidget* window = nullptr;
  bool locked = false;
  // The paper the page asked for its next print ("" = the printer's default).
  std::string printPaper;
  // The desktop printer the next print goes to without a dialog ("" = ask).
  std::string printTo;
};

// GTK 3 will not maximise a window that is not resizable, so the window is
// maximised first and its size locked once it reports being maximised.
void lockSize(WindowState* state) {
  if (state->locked) return;
  state->locked = true;
  if (!state->record->resizable) gtk_window_set_resizable(GTK_WINDOW(state->window), FALSE);
  if (GdkWindow* gdk = gtk_widget_get_window(state->window)) {
    int functions = GDK_FUNC_MOVE;
    if (state->record->minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (state->record->closable) functions |= GDK_FUNC_CLOSE;
    if (state->record->maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (state->record->resizable) functions |= GDK_FUNC_RESIZE;
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
  }
}

// Some window managers drop the maximised state of a window that can no
// longer be resized and put it back where it was before. Its size is already
// locked at the maximised size, so it only needs to return to the corner of
// the work area.
void keepInWorkArea(WindowState* state) {
  GdkWindow* gdk = gtk_widget_get_window(state->window);
  if (!gdk) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  if (frame.x != area.x || frame.y != area.y) gtk_window_move(GTK_WINDOW(state->window), area.x, area.y);
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) {
    lockSize(state);
  } else if (state->locked && state->record->maximized && (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)) {
    keepInWorkArea(state);
  }
  return FALSE;
}

// Without a window manager nothing ever reports "maximised": lock the size
// anyway after a while so the window is never left resizable.
gboolean lockLater(gpointer data) {
  lockSize(static_cast<WindowState*>(data));
  return G_SOURCE_REMOVE;
}

gboolean onQuitSignal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  std::cerr << "the page process stopped (" << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory")
            << "); reloading\n";
  webkit_web_view_reload(view);
}

// The page names the paper of its next print just before calling
// window.print(): a receipt goes to a receipt roll, the rental agreement to A4
// portrait, the book's reports to A4 landscape, a label to a page of its
// sticker's size; nothing keeps the printer's own paper. A receipt for a desktop printer chosen in the
// settings comes as {paper, printer}: the dialog opens on that printer.
void onPrintPaper(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  state->printPaper.clear();
  state->printTo.clear();
  const auto text = [](JSCValue* v) {
    std::string out;
    if (v && jsc_value_is_string(v)) {
      gchar* t = jsc_value_to_string(v);
      out = t;
      g_free(t);
    }
    return out;
  };
  if (jsc_value_is_string(value)) {
    state->printPaper = text(value);
  } else if (jsc_value_is_object(value)) {
    JSCValue* paper = jsc_value_object_get_property(value, "paper");
    JSCValue* printer = jsc_value_object_get_property(value, "printer");
    state->printPaper = text(paper);
    state->printTo = text(printer);
    if (paper) g_object_unref(paper);
    if (printer) g_object_unref(printer);
  }
}

// A custom paper of the asked size with no margins: the document's own
// layout places everything on it.
GtkPageSetup* pageSetupFor(const PrintPaper& paper) {
  GtkPaperSize* size = gtk_paper_size_new_custom(paper.name.c_str(), paper.displayName.c_str(), paper.widthMm,
                                                 paper.heightMm, GTK_UNIT_MM);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_paper_size(setup, size);
  gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
  gtk_paper_size_free(size);
  return setup;
}

// A4 portrait with the agreement's 12 mm margins, or A4 landscape with the
// book's reports' 6 mm: the window's print path lays the page out on this
// setup, whatever the printer's usual paper is (WebKitGTK does not follow a
// document's @page size).
GtkPageSetup* a4PageSetup(bool landscape) {
  const double margin = landscape ? 6 : 12;
  // Landscape as a paper 297 mm wide in portrait: WebKitGTK prints blank
  // pages on a setup turned to landscape.
  GtkPaperSize* paper = landscape ? gtk_paper_size_new_custom("iso_a4_landscape", "A4 landscape", 297, 210, GTK_UNIT_MM)
                                  : gtk_paper_size_new(GTK_PAPER_NAME_A4);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_page_setup_set_top_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, margin, GTK_UNIT_MM);
  gtk_paper_size_free(paper);
  return setup;
}

// window.print() from the page or one of its frames, on the paper the page
// asked for, and on the desktop printer chosen in the settings. The handler
// only sets the paper and the printer and lets WebKit run the dialog itself, because only WebKit's own handler prints the frame
// that asked (a printed document's off-screen frame); running the dialog here
// would print the whole window instead. The dialog is modal and the page
// waits for it; cancelling prints nothing and changes nothing.
gboolean onPrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  const std::string request = std::exchange(state->printPaper, std::string());
  const std::string printer = std::exchange(state->printTo, std::string());
  const bool a4 = request == "a4-portrait" || request == "a4-landscape";
  std::optional<PrintPaper> paper;
  if (!a4) paper = paperFromRequest(request);
  GtkPrintSettings* settings = gtk_print_settings_new();
  const bool sized = a4 || paper.has_value();
  if (sized) {
    GtkPageSetup* setup = paper ? pageSetupFor(*paper) : a4PageSetup(request == "a4-landscape");
    webkit_print_operation_set_page_setup(operation, setup);
    gtk_print_settings_set_paper_size(settings, gtk_page_setup_get_paper_size(setup));
    gtk_print_settings_set_orientation(settings, gtk_page_setup_get_orientation(setup));
    g_object_unref(setup);
  } else if (!request.empty()) {
    std::cerr << "print: the page asked for a paper the window does not know; the printer's own paper is used\n";
  }
  if (!printer.empty()) gtk_print_settings_set_printer(settings, printer.c_str());
  if (sized || !printer.empty()) webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  // A chosen desktop printer comes preselected in the dialog: printing the
  // operation here, without WebKit's own dialog, prints the whole window
  // instead of the receipt's frame.
  return FALSE;
}

// Listing the desktop's printers for another thread (the server's): GTK is
// asked on its own thread, and the caller waits at most its limit.
struct PrinterListing {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::string> names;
  bool finished = false;
};

gboolean addPrinter(GtkPrinter* printer, gpointer data) {
  auto* listing = static_cast<std::shared_ptr<PrinterListing>*>(data);
  std::lock_guard lock((*listing)->mutex);
  (*listing)->names.emplace_back(gtk_printer_get_name(printer));
  return FALSE;  // go on
}

void listingFinished(gpointer data) {
  auto* listing = static_cast<std::shared_ptr<PrinterListing>*>(data);
  {
    std::lock_guard lock((*listing)->mutex);
    (*listing)->finished = true;
  }
  (*listing)->done.notify_all();
  delete listing;
}

gboolean startListing(gpointer data) {
  gtk_enumerate_printers(addPrinter, data, listingFinished, FALSE);
  return G_SOURCE_REMOVE;
}

std::vector<std::string> listPrinters(std::chrono::milliseconds limit) {
  auto listing = std::make_shared<PrinterListing>();
  g_main_context_invoke(nullptr, startListing, new std::shared_ptr<PrinterListing>(listing));
  std::unique_lock lock(listing->mutex);
  if (!listing->done.wait_for(lock, limit, [&] { return listing->finished; })) {
    throw std::runtime_error("the print system did not list its printers within " +
                             std::to_string(limit.count() / 1000) + " s");
  }
  return listing->names;
}

void setIcon(GtkWindow* window, std::string_view bytes) {
  if (bytes.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

}  // namespace

void runGtkWindow(const WindowRecord& record, const std::string& url, std::string_view icon,
                  devices::SystemPrinters* printers) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    throw std::runtime_error(std::string("cannot open the display") + (display && *display ? std::string(" ") + display : ""));
  }
  // GTK switches the whole process to the user's locale; the business reads and
  // writes numbers as "19.99" whatever the desktop's language, so keep the C
  // number format (texts and dates of the window still follow the user).
  std::setlocale(LC_NUMERIC, "C");

  WindowState state;
  state.record = &record;
  state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(state.window);
  gtk_widget_set_name(state.window, record.label.c_str());
  gtk_window_set_role(window, record.label.c_str());
  gtk_window_set_title(window, record.title.c_str());
  gtk_window_set_default_size(window, record.width, record.height);
  gtk_window_set_decorated(window, record.decorations);
  gtk_window_set_deletable(window, record.closable);
  setIcon(window, icon);

  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(state.window), view);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(onPrint), &state);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  g_signal_connect(content, "script-message-received::printPaper", G_CALLBACK(onPrintPaper), &state);
  webkit_user_content_manager_register_script_message_handler(content, "printPaper");
  g_signal_connect(state.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(state.window, "window-state-event", G_CALLBACK(onWindowState), &state);
  g_unix_signal_add(SIGINT, onQuitSignal, nullptr);
  g_unix_signal_add(SIGTERM, onQuitSignal, nullptr);

  if (record.maximized) {
    gtk_window_maximize(window);
    g_timeout_add(3000, lockLater, &state);
  } else {
    lockSize(&state);
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(state.window);
  gtk_window_present(window);
  gtk_widget_grab_focus(view);

  if (printers) printers->attach(listPrinters);
  gtk_main();
  if (printers) printers->detach();
}

}  // namespace tradevane::host

// The module's entry point. Exceptions stay on this side of the boundary and
// come back as text.
extern "C" __attribute__((visibility("default"))) bool tradevane_window_run(const tradevane::host::WindowCall* call) {
  using namespace tradevane::host;
  if (!call || call->abi != kWindowModuleAbi) {
    if (call && call->error) *call->error = "the window module was built for another version of the program";
    return false;
  }
  try {
    runGtkWindow(*call->record, call->url, std::string_view(call->icon ? call->icon : "", call->iconSize),
                 call->printers);
    return true;
  } catch (const std::exception& e) {
    if (call->error) *call->error = e.what();
  } catch (...) {
    if (call->error) *call->error = "unknown failure in the window";
  }
  return false;
}
