// SPDX-License-Identifier: MIT
// The address every test socket binds or connects to: 127.0.0.1, never another host.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace sorvelin::test {

// 127.0.0.1:port; port 0 lets bind() choose a free one.
inline sockaddr_in LoopbackAddress(std::uint16_t port = 0)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace sorvelin::test
