// PLACEHOLDER: tests land with the code page table.
