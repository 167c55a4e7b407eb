#pragma once
// Sending a receipt's bytes to a printer: over TCP to a network printer
// (its raw port, 9100 by custom) or into a device file (/dev/usb/lp0). Each
// step has a time limit, so a printer that is off, unplugged or jammed costs
// the caller a few seconds and a clear reason, never a hung request.
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tradevane::devices {

// Why the bytes did not reach the printer, in words for the cashier
// ("the printer at 10.0.0.9:9100 did not answer within 3 s"); no full stop.
class PrinterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::chrono::milliseconds kPrinterLimit{3000};

// Connects within `limit`, writes every byte within `limit` after that, and
// closes. Throws PrinterError.
void sendToNetwork(const std::string& host, int port, std::string_view bytes,
                   std::chrono::milliseconds limit = kPrinterLimit);
// Only connects (and closes): whether a printer answers there.
void probeNetwork(const std::string& host, int port, std::chrono::milliseconds limit = kPrinterLimit);

// Writes every byte into the device within `limit`. Only character devices
// and named pipes are printers: a regular file named by mistake is refused,
// never overwritten. Throws PrinterError.
void sendToDevice(const std::string& path, std::string_view bytes, std::chrono::milliseconds limit = kPrinterLimit);
// Why a path cannot be a printer's device file ("" when it can): missing,
// not a device, or not writable by this program.
std::string deviceProblem(const std::string& path);

// Whether a text is a host name or an IPv4 or IPv6 address as written
// (letters, digits, dots, hyphens; colons for IPv6), at most 253 characters.
bool validHost(std::string_view host);

}  // namespace tradevane::devices
