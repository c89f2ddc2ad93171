# cmake -DROM=<image> -DOUT=<game.toml> -P WriteGameToml.cmake
file(SHA1 ${ROM} sha1)
file(WRITE ${OUT}.tmp "[rom]\npath = \"${ROM}\"\nsha1 = \"${sha1}\"\n")
file(RENAME ${OUT}.tmp ${OUT})
