// The printer application's PAPPL system: created from the server options
// of papplMainloop, with the picture filters, the option labels, the log
// hook of the image library and the idle status queries.
#pragma once

#include <pappl/pappl.h>

#include <string>

inline constexpr const char* kAppName = "vantrel-printer-app";
inline constexpr const char* kAppTitle = "Vantrel receipt printers";
inline constexpr const char* kAppVersion = "0.1.0";
inline constexpr const char* kFooterHtml =
    "Vantrel receipt printer application. Printing Defaults set how pictures are shaded, print darkness, "
    "paper cut, cash drawer and blank paper.";

// papplMainloop system callback. Options as PAPPL's own: log-file,
// log-level, server-hostname, server-port, server-options (no-tls, ...),
// spool-directory, listen-hostname, admin-group, auth-service,
// private-server. The spool folder defaults to $SNAP_COMMON/<name>.d, then
// /var/spool/<name> for root, then ~/.config/<name>.d. Main thread.
pappl_system_t* createAppSystem(int count, cups_option_t* options, void* data);

// The PAM service that guards changes from other computers. PAPPL lets
// anyone who can reach the web pages change settings when the system has no
// authentication service, so a server that listens beyond this machine
// (`listenHost` null, empty or not a loopback name or address) gets the
// application's own service name (PAM's "other" rules apply where no
// /etc/pam.d file of that name exists) unless `named` (-o auth-service)
// chooses one; "none" chooses none. A server on loopback or the domain
// socket alone keeps `named`. Pure.
const char* authServiceFor(const char* named, const char* listenHost, bool privateServer);

// The papplMainloop sub-command in `argv` ("server", "submit", ...), or ""
// when there is none. Pure.
std::string mainloopSubcommand(int argc, char* argv[]);

// Tells createAppSystem that the process runs the server (the "server"
// sub-command): it then refuses to start beside another server on the same
// state file, fails when it cannot listen, and loads and saves the state
// itself. Main thread, before papplMainloop.
void setServing(bool serving);

// Makes the system ready for printing: filters, strings, log hook, idle
// status queries. Called by createAppSystem; main thread.
void setUpAppSystem(pappl_system_t* system);
