#pragma once
// The C library's allocator keeps a small cache of freed blocks per size in each thread
// (seven by default). A book's files are each read into thousands of small blocks and
// dropped again; with the default cache most of them go to the shared free lists, and
// those are merged over again at every larger request that follows: a third of the time
// of reading a book. A larger cache keeps them for the thread's next blocks of the same
// size. It can only be given to the allocator in the environment a process starts with,
// so the program is started through a small launcher that sets it (and benchmark
// programs restart themselves once), and the started program puts the environment back
// as it was before it starts anything of its own.

// Sets the environment for a program about to be started with the larger cache. Leaves it
// alone, and says so, where the user set the cache size, a library is preloaded (a tool
// or another allocator) or the environment already carries the preparation.
bool PrepareLargerAllocatorCaches();

// In the started program, first thing: the environment as it was before the preparation,
// for the processes it starts (the web engine's, the speech service). Says whether the
// process was started prepared.
bool TakeBackAllocatorEnvironment();
