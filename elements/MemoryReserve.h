#pragma once
// The program's memory when it runs out. A limit on the address space (a person's `ulimit -v`)
// ends work where the allocator finds no room; what the work held must then go back, and the
// commands a person needs next (Save Kova Data, the file dialogs, the views) must find room.
//
// - Few allocator arenas: each arena a thread starts holds 64 MB of address space for good, and
//   with one per thread up to eight per processor the program's helpers, Qt's and the graphics
//   driver's threads held over 1.7 GB that no work used.
// - A reserve of address space, mapped without access (no memory behind it): let go where work
//   ends because memory ran out, so that what follows finds room; taken again once the room
//   is there.

#include <cstddef>

// Before any thread starts: the arenas kept few, the reserve taken.
void setUpProgramMemory();

// Where work has ended because memory ran out and what it held is freed: the reserve let go,
// freed memory handed back to the system. Allocates nothing.
void memoryRanOut() noexcept;

// The reserve taken again when it is let go and the room is there: with a limit on the address
// space, only while as much again stays free under it. Allocates nothing.
void retakeMemoryReserve() noexcept;

bool memoryReserveHeld() noexcept;

// The reserve let go, freed memory handed back, when a limit on the address space leaves less
// than kShortRoomBytes beyond it: the graphics driver, whose memory running out ends the program,
// then finds room for its next picture. Allocates nothing; without a limit, one system call.
void keepRoomBesideTheReserve() noexcept;

// Whether `bytes` more would still leave kShortRoomBytes free under a limit on the address
// space (always, without one): work that may go without what it would take (a helper thread)
// leaves that room to the graphics driver. Allocates nothing.
bool roomBesideLimit(std::size_t bytes) noexcept;

// The size of the reserve.
constexpr std::size_t kMemoryReserveBytes = std::size_t(64) << 20;
// Room beyond the reserve below which it is let go.
constexpr std::size_t kShortRoomBytes = std::size_t(16) << 20;
