/* The product configuration document, embedded at build time from the file
   that PRODUCT_CONFIG_FILE names, followed by one NUL byte, and its length. */

        .section .rodata
        .global zintra_product_config
        .global zintra_product_config_size
        .balign 16
zintra_product_config:
        .incbin PRODUCT_CONFIG_FILE
zintra_product_config_end:
        .byte 0
        .balign 8
zintra_product_config_size:
        .quad zintra_product_config_end - zintra_product_config

        .section .note.GNU-stack,"",@progbits
