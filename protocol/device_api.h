// SPDX-License-Identifier: MIT
// The device operations the window, the command-line companion and the
// tests call. Plain functions over the default network context
// (protocol/network_context.h) and the device table; results are codes:
// 1 success, 0 no fitting answer before the deadline, -1 refused by the box.
// An interrupt request (platform/interrupt.h) ends an exchange under way as
// its deadline would.
#pragma once

#include <cstdint>

#include "protocol/idle_proc.h"

// Broadcast search for `seconds` seconds. Always returns 1.
int SearchAllDevices(int seconds, IdleProc idleProc);
// Asks one address (dotted text) for 5 seconds; 1 as soon as the box holding
// that address answers, else 0. idleProc, when given, runs between the
// socket polls as in SearchAllDevices.
int SearchDevice(const char* ipText, IdleProc idleProc = nullptr);

int GetDeviceCount();
// Copies entry `index` out: serverName[20], serverPosition[20],
// portsText[12], ipText[16], mac[6] (raw bytes), firmwareVersion[8],
// passwordText[2] ("Y"/"N"). Returns 1, or 0 without writing anything when
// index is outside the table.
int GetDeviceInfo(int index, char* serverName, char* serverPosition, char* portsText,
                  char* ipText, uint8_t* mac, char* firmwareVersion, char* passwordText);

// The system's index of the adapter the box of entry `index` last answered
// on (see protocol/broadcast_adapters.h for its name); 0 when unknown or
// when index is outside the table.
uint32_t GetDeviceAdapter(int index);

// Logs in to the box and gives it a new address. 1 confirmed, -1 refused
// (login or change), 0 no fitting answer in time: the values of
// IpChangeResult (protocol/ip_change_result.h). idleProc, when given, runs
// between the socket polls of the login and of the change, as in
// SearchAllDevices.
int ChangeDeviceIp(const uint8_t* mac, const char* ipText, const char* newIpText,
                   const char* password, IdleProc idleProc = nullptr);

class NetworkContext;
// The searches and the IP change on a context of the caller's, with an idle
// call that carries its receiver.
int SearchAllDevices(NetworkContext& net, int seconds, const IdleCall& idle);
int SearchDevice(NetworkContext& net, const char* ipText, const IdleCall& idle);
int ChangeDeviceIp(NetworkContext& net, const uint8_t* mac, const char* ipText, const char* newIpText,
                   const char* password, const IdleCall& idle);
