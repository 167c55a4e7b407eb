/*
 * Adds the receiptPrinter commands to a router; their handlers share ownership of the service.
 */
#pragma once
#include <memory>

namespace tradevane::ipc {
class Router;
}

namespace tradevane::devices {

class ReceiptPrinterService;

void registerReceiptPrinterCommands(ipc::Router& router, std::shared_ptr<ReceiptPrinterService> printers);

}  // namespace tradevane::devices
