// PLACEHOLDER until the platform-service layer is built: its start-up call.
#pragma once

// Starts the platform service; 1 when it is ready.
int Initialization();
