// A plug-in's thread-local state, as small as the allocator's smallest chunks.
thread_local char block[8];

extern "C" __attribute__((visibility("default"))) char* touchBlock()
{
    block[0] = 1;
    return block;
}
