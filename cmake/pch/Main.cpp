// Owner of the shared precompiled test headers (cmake/PrecompiledHeaders.cmake); nothing else.
int main() {
    return 0;
}
