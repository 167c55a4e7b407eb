#include "host/window_gtk.h"

#include "host/print_paper.h"

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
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
// window.print(): a receipt goes to a receipt roll, the rental agreement and
// the stock reports to A4 portrait, the book's reports to A4 landscape, a
// label to a page of its sticker's size; nothing else asks, and keeps the
// printer's own paper.
void onPrintPaper(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  state->printPaper.clear();
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    state->printPaper = text;
    g_free(text);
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
// asked for. The handler only sets the paper and lets WebKit run the dialog
// itself, because only WebKit's own handler prints the frame that asked (a
// printed document's off-screen frame); running the dialog here would print
// the whole window instead. The dialog is modal and the page waits for it;
// cancelling prints nothing and changes nothing.
gboolean onPrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  const std::string request = std::exchange(state->printPaper, std::string());
  const bool a4 = request == "a4-portrait" || request == "a4-landscape";
  std::optional<PrintPaper> paper;
  if (!a4) paper = paperFromRequest(request);
  if (a4 || paper) {
    GtkPageSetup* setup = paper ? pageSetupFor(*paper) : a4PageSetup(request == "a4-landscape");
    GtkPrintSettings* settings = gtk_print_settings_new();
    webkit_print_operation_set_page_setup(operation, setup);
    gtk_print_settings_set_paper_size(settings, gtk_page_setup_get_paper_size(setup));
    gtk_print_settings_set_orientation(settings, gtk_page_setup_get_orientation(setup));
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    g_object_unref(setup);
  } else if (!request.empty()) {
    std::cerr << "print: the page asked for a paper the window does not know; the printer's own paper is used\n";
  }
  return FALSE;
}

// ---- a document to a desktop printer, no dialog -------------------------------
//
// The page hands over a printed document's HTML with its paper and the
// printer chosen in the settings ("printWithoutDialog", answered). The window
// lays it out in a view of its own that is never shown and prints that view
// with GTK print settings naming the printer and the paper: printing the
// window's own view without the dialog would print the window, not the
// document. Jobs go one at a time, each within kPrintLimit; the answer (or
// the reason it failed) goes back to the page, and the UI thread never waits.

constexpr guint kPrintLimitSeconds = 10;
// Documents the page may leave waiting behind the one printing.
constexpr std::size_t kPrintQueueLimit = 20;
// A receipt of a few hundred lines is far below this.
constexpr std::size_t kPrintHtmlLimit = 4 * 1024 * 1024;
// Between the load and the print, as the page's own print frame waits, so
// the fonts are in.
constexpr guint kSettleMs = 200;

struct PrintJob {
  std::string html;
  PrintPaper paper;
  std::string printer;
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;  // the asking page's, for the answer
};

struct SilentPrinting {
  WebKitWebView* window = nullptr;  // the window's own view
  std::deque<PrintJob> waiting;
  std::optional<PrintJob> active;
  GtkWidget* holder = nullptr;  // an off-screen window around the job's view
  WebKitWebView* view = nullptr;
  WebKitPrintOperation* operation = nullptr;
  guint limit = 0;
  guint settle = 0;
  guint next = 0;  // the idle call that tears the last job down and starts the next
  std::string failure;  // what WebKit reported while printing
};

void startNextPrint(SilentPrinting* printing);

void replyError(WebKitScriptMessageReply* reply, const std::string& reason) {
  webkit_script_message_reply_return_error_message(reply, reason.c_str());
}

// The finished job's hidden view and its print operation go.
void dropPrintView(SilentPrinting* printing) {
  if (printing->holder) gtk_widget_destroy(printing->holder);
  if (printing->operation) g_object_unref(printing->operation);
  printing->holder = nullptr;
  printing->view = nullptr;
  printing->operation = nullptr;
}

gboolean tearDownAndGoOn(gpointer data) {
  auto* printing = static_cast<SilentPrinting*>(data);
  printing->next = 0;
  dropPrintView(printing);
  startNextPrint(printing);
  return G_SOURCE_REMOVE;
}

// Ends the job in progress: the page gets its answer now; the view goes
// (and the next job starts) once this signal has returned.
void finishPrint(SilentPrinting* printing, const std::string& failure) {
  if (!printing->active) return;
  if (printing->limit) g_source_remove(printing->limit);
  if (printing->settle) g_source_remove(printing->settle);
  printing->limit = printing->settle = 0;
  if (printing->view) g_signal_handlers_disconnect_by_data(printing->view, printing);
  if (printing->operation) g_signal_handlers_disconnect_by_data(printing->operation, printing);
  PrintJob job = std::move(*printing->active);
  printing->active.reset();
  if (failure.empty()) {
    JSCValue* printed = jsc_value_new_boolean(job.context, TRUE);
    webkit_script_message_reply_return_value(job.reply, printed);
    g_object_unref(printed);
  } else {
    std::cerr << "print: " << failure << "\n";
    replyError(job.reply, failure);
  }
  webkit_script_message_reply_unref(job.reply);
  g_object_unref(job.context);
  if (!printing->next) printing->next = g_idle_add(tearDownAndGoOn, printing);
}

void onPrintFailed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* printing = static_cast<SilentPrinting*>(data);
  const std::string& printer = printing->active ? printing->active->printer : std::string();
  if (g_error_matches(error, WEBKIT_PRINT_ERROR, WEBKIT_PRINT_ERROR_PRINTER_NOT_FOUND)) {
    printing->failure = "the printer " + printer + " was not found";
  } else {
    printing->failure = "the printer " + printer + " failed: " + (error && error->message ? error->message : "no reason given");
  }
}

void onPrintFinished(WebKitPrintOperation*, gpointer data) {
  auto* printing = static_cast<SilentPrinting*>(data);
  finishPrint(printing, std::exchange(printing->failure, std::string()));
}

gboolean printLoaded(gpointer data) {
  auto* printing = static_cast<SilentPrinting*>(data);
  printing->settle = 0;
  const PrintJob& job = *printing->active;
  GtkPageSetup* setup = pageSetupFor(job.paper);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, job.printer.c_str());
  gtk_print_settings_set_paper_size(settings, gtk_page_setup_get_paper_size(setup));
  gtk_print_settings_set_orientation(settings, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_print_settings_set_n_copies(settings, 1);
  printing->operation = webkit_print_operation_new(printing->view);
  webkit_print_operation_set_page_setup(printing->operation, setup);
  webkit_print_operation_set_print_settings(printing->operation, settings);
  g_object_unref(settings);
  g_object_unref(setup);
  g_signal_connect(printing->operation, "failed", G_CALLBACK(onPrintFailed), printing);
  g_signal_connect(printing->operation, "finished", G_CALLBACK(onPrintFinished), printing);
  printing->failure.clear();
  webkit_print_operation_print(printing->operation);
  return G_SOURCE_REMOVE;
}

void onPrintLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* printing = static_cast<SilentPrinting*>(data);
  if (event != WEBKIT_LOAD_FINISHED || printing->settle || printing->operation || !printing->active) return;
  printing->settle = g_timeout_add(kSettleMs, printLoaded, printing);
}

gboolean onPrintLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  finishPrint(static_cast<SilentPrinting*>(data),
              std::string("the receipt could not be laid out: ") + (error && error->message ? error->message : "no reason given"));
  return TRUE;
}

gboolean onPrintLimit(gpointer data) {
  auto* printing = static_cast<SilentPrinting*>(data);
  printing->limit = 0;
  const std::string printer = printing->active ? printing->active->printer : std::string();
  finishPrint(printing, "the printer " + printer + " did not finish within " + std::to_string(kPrintLimitSeconds) + " s");
  return G_SOURCE_REMOVE;
}

void startNextPrint(SilentPrinting* printing) {
  if (printing->active || printing->holder || printing->waiting.empty()) return;
  printing->active = std::move(printing->waiting.front());
  printing->waiting.pop_front();
  const PrintJob& job = *printing->active;
  // The document's own look comes from its stylesheet; it carries no script
  // and gets none.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, FALSE);
  printing->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", printing->window, "settings", settings, nullptr));
  g_object_unref(settings);
  printing->holder = gtk_offscreen_window_new();
  // Laid out as wide as the paper (96 CSS pixels an inch), as the page's frame is.
  gtk_widget_set_size_request(GTK_WIDGET(printing->view), static_cast<int>(job.paper.widthMm / 25.4 * 96 + 0.5), 800);
  gtk_container_add(GTK_CONTAINER(printing->holder), GTK_WIDGET(printing->view));
  gtk_widget_show_all(printing->holder);
  g_signal_connect(printing->view, "load-changed", G_CALLBACK(onPrintLoadChanged), printing);
  g_signal_connect(printing->view, "load-failed", G_CALLBACK(onPrintLoadFailed), printing);
  printing->limit = g_timeout_add_seconds(kPrintLimitSeconds, onPrintLimit, printing);
  // The window's own address is the document's base: its stylesheet comes
  // from the program's server, as in the page's print frame.
  const gchar* base = webkit_web_view_get_uri(printing->window);
  webkit_web_view_load_html(printing->view, job.html.c_str(), base);
}

std::string stringProperty(JSCValue* object, const char* name) {
  std::string out;
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (value && jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    out = text;
    g_free(text);
  }
  if (value) g_object_unref(value);
  return out;
}

// {html, paper, printer} from the page; answered true once printed, or
// with the reason it was not.
gboolean onPrintWithoutDialog(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* printing = static_cast<SilentPrinting*>(data);
  if (!jsc_value_is_object(value)) {
    replyError(reply, "the window was not given a document to print");
    return TRUE;
  }
  PrintJob job;
  job.html = stringProperty(value, "html");
  job.printer = stringProperty(value, "printer");
  const std::optional<PrintPaper> paper = paperFromRequest(stringProperty(value, "paper"));
  if (job.html.empty() || job.html.size() > kPrintHtmlLimit) {
    replyError(reply, "the window was not given a document to print");
  } else if (!paper) {
    replyError(reply, "the window does not know the paper asked for");
  } else if (job.printer.empty()) {
    replyError(reply, "no printer is chosen");
  } else if (printing->waiting.size() >= kPrintQueueLimit) {
    replyError(reply, "too many documents are waiting for the printer");
  } else {
    job.paper = *paper;
    job.reply = webkit_script_message_reply_ref(reply);
    job.context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    printing->waiting.push_back(std::move(job));
    startNextPrint(printing);
  }
  return TRUE;
}

// The window closes: whatever is still waiting is answered, so no page
// promise is left hanging on a window that is going away.
void abandonPrints(SilentPrinting* printing) {
  finishPrint(printing, "the window closed before the printer finished");
  for (PrintJob& job : printing->waiting) {
    replyError(job.reply, "the window closed before the printer finished");
    webkit_script_message_reply_unref(job.reply);
    g_object_unref(job.context);
  }
  printing->waiting.clear();
  if (printing->next) g_source_remove(printing->next);
  printing->next = 0;
  dropPrintView(printing);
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
  SilentPrinting printing;
  printing.window = WEBKIT_WEB_VIEW(view);
  g_signal_connect(content, "script-message-with-reply-received::printWithoutDialog", G_CALLBACK(onPrintWithoutDialog),
                   &printing);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "printWithoutDialog", nullptr);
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
  g_signal_handlers_disconnect_by_data(content, &printing);
  abandonPrints(&printing);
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
