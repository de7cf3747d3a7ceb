// SPDX-License-Identifier: MIT
// SIGTERM, SIGINT and SIGHUP end the event loop, so a station being stopped closes its connections
// the ordinary way.
#pragma once

class QCoreApplication;

namespace sorvelin {

void QuitOnStopSignals(QCoreApplication& app);

} // namespace sorvelin
