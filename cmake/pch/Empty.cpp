// Owner of the shared precompiled headers (cmake/PrecompiledHeaders.cmake); nothing else.
