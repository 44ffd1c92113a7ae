// The network console commands ("Net_EnumConnections" ... "Net_RecordPacketContents"): listing
// and starting connections, finding, creating, joining and leaving sessions, creating and
// destroying players, dumping the layer's state and simulating lag, loss and clock faults. Every
// failure names the engine error as "Error: %s.\n". Main thread only.
#pragma once

constexpr int QV_NET_CONSOLE_COMMANDS = 21;

// Registers the commands (a second call registers nothing) and resets the console's lists.
int qv_Net_RegisterConsoleCommands();
// The value Net_BundleDelay stores (read by nothing else).
int qv_Net_BundleDelay();
