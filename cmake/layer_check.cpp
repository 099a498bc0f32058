// Linked with the whole of one layer's library and the layers below it only (cmake/Layers.cmake): it
// builds only when the layer needs nothing from a layer above it.
int main() {
    return 0;
}
