// The worker's own connection to the mail host's Application: the running object when
// there is one, else a new Application. A unit-wide counter of open connections is logged
// when the library unloads with connections left open.
#pragma once

#include <memory>

namespace mailhost {
class Application;
}

namespace vel {

// Fills Application (cleared first; stays empty on failure, which is logged) and counts the
// connection, also when it failed.
void OutlookConnector(std::shared_ptr<mailhost::Application>& Application);
// Uncounts the connection and releases Application.
void OutlookDisconnector(std::shared_ptr<mailhost::Application>& Application);
// Connections counted and not yet released.
int OutlookConnections();

}  // namespace vel
