// PLACEHOLDER: tests land with the settings module.
int main() { return 0; }
