// SPDX-License-Identifier: MIT
// A small data layer over fbclient's C++ interface: connections, parameterised queries and what their
// errors mean. Attachments always use SQL dialect 3 and the UTF8 character set. Every failure is
// sorvelin::Error, carrying the server's message text and its error codes.
#pragma once

#include "platform/Connection.h"
#include "platform/DatabaseErrors.h"
#include "core/Error.h"
#include "platform/Query.h"
